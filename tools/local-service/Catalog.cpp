/*
 * Builds JSON replies and the notice pictures from tables written into the code. MachineTypes
 * holds the rental offer, FindType looks up a row in it and TypeJson turns a row into its reply.
 * Notifications names its pictures by notice id, the same number by which NotificationImage picks
 * a colour. Dates in the notices and the promotion are offsets from the nowMs that the caller
 * passes, formatted by IsoUtc. Nothing here changes after it is first built, so the calls need no
 * order.
 */
#include "Catalog.h"

#include <ctime>

namespace HDS::LocalService {

using nlohmann::json;

namespace {
// In 64 bits because the offsets below outgrow 32: 27 days are already 2,332,800,000 ms, past the
// int32_t limit of 2,147,483,647.
constexpr int64_t Day = 24LL * 3600 * 1000;
// 21,600,000 ms, which fits the int32_t timeoutMs that it fills.
constexpr int32_t SixHours = 6 * 3600 * 1000;
} // namespace

// The table is built on the first call and shared from then on; the language makes that first
// build happen once even when threads race to it.
const std::vector<MachineTypeInfo>& Catalog::MachineTypes()
{
    // Rows fill MachineTypeInfo by position, so a field added in the middle of the struct shifts
    // every value after it. The two prices are cost, then listCost: type 2 rents at 9'000 against
    // a list price of 10'000, while types 1 and 4 carry equal prices. The number after display is
    // the premium level, 0 for types 1 to 4 and 2 for type 5. In each row resmax matches display:
    // 1080p with 1080, 1440p with 1440, 4k with 2160.
    static const std::vector<MachineTypeInfo> types = {
        {1, "Cơ Bản", "Đủ cho game online nhẹ, làm việc văn phòng và học tập.", 6'000, 6'000, "#43A047", "1080p", 0, SixHours,
         "Intel Core i5-12400F", "NVIDIA GeForce GTX 1660 Super 6GB", "16GB DDR4", "Windows 10 Pro 22H2", 1080},
        {2, "Gaming", "Chơi mượt các game eSports và phần lớn game AAA ở 1080p.", 9'000, 10'000, "#1E88E5", "1080p", 0, SixHours,
         "Intel Core i5-13400F", "NVIDIA GeForce RTX 3060 12GB", "32GB DDR4", "Windows 11 Pro 23H2", 1080},
        {3, "Pro", "Game AAA ở 1440p, dựng video và stream cùng lúc.", 14'000, 15'000, "8E24AA", "1440p", 0, SixHours,
         "Intel Core i7-13700F", "NVIDIA GeForce RTX 4070 12GB", "32GB DDR5", "Windows 11 Pro 23H2", 1440},
        {4, "Workstation", "Dựng hình 3D, AI và phần mềm kỹ thuật.", 18'000, 18'000, "#00897B", "1440p", 0, SixHours,
         "AMD Ryzen 9 7950X", "NVIDIA RTX A4000 16GB", "64GB DDR5", "Windows 11 Pro for Workstations", 1440},
        {5, "Ultra", "Cấu hình mạnh nhất, chỉ dành cho hội viên Quellaris Plus.", 25'000, 29'000, "#FB8C00", "4k", 2,
         SixHours, "Intel Core i9-14900K", "NVIDIA GeForce RTX 4090 24GB", "64GB DDR5", "Windows 11 Pro 23H2", 2160},
    };
    return types;
}

// Returns a pointer into the static table, so the caller must not delete it and may keep it while
// the program runs. An id without a row gives null, which the caller has to check before passing
// the row to TypeJson.
const MachineTypeInfo* Catalog::FindType(int32_t id)
{
    for (const auto& t : MachineTypes())
        if (t.id == id) return &t;
    return nullptr;
}

json Catalog::TypeJson(const MachineTypeInfo& t)
{
    // costs is an array even with its single price, because the inner braces make a JSON list:
    // type 2 gives "costs": [10000] beside "cost": 9000. sub is null for every type.
    return json{{"id", t.id},       {"name", t.name},         {"description", t.description},
                {"costs", {t.listCost}}, {"color", t.color}, {"display", t.display},
                {"sub", nullptr},   {"timeout", t.timeoutMs}, {"premium", t.premium},
                {"cpu", t.cpu},     {"gpu", t.gpu},           {"ram", t.ram},
                {"os", t.os},       {"cost", t.cost},         {"resmax", t.resmax}};
}

json Catalog::Games()
{
    struct G {
        const char* name;
        const char* platform;
        const char* viethoa;
    };
    // Ids come from a row's place in this table, so a new game belongs at the end: inserted
    // earlier, it would renumber the games after it. viethoa is the text "0" or "1", not a number
    // or a boolean.
    static const G games[] = {
        {"Counter-Strike 2", "Steam", "0"},
        {"Dota 2", "Steam", "1"},
        {"League of Legends", "Riot", "1"},
        {"VALORANT", "Riot", "1"},
        {"PUBG: BATTLEGROUNDS", "Steam", "0"},
        {"Apex Legends", "EA app", "0"},
        {"Fortnite", "Epic Games", "0"},
        {"Genshin Impact", "HoYoPlay", "1"},
        {"Honkai: Star Rail", "HoYoPlay", "1"},
        {"Black Myth: Wukong", "Steam", "1"},
        {"Elden Ring", "Steam", "1"},
        {"Cyberpunk 2077", "GOG", "1"},
        {"The Witcher 3: Wild Hunt", "GOG", "1"},
        {"Red Dead Redemption 2", "Rockstar", "1"},
        {"Grand Theft Auto V", "Rockstar", "1"},
        {"Baldur's Gate 3", "Steam", "0"},
        {"Forza Horizon 5", "Xbox", "0"},
        {"Microsoft Flight Simulator", "Xbox", "0"},
        {"Age of Empires II: Definitive Edition", "Steam", "1"},
        {"Age of Empires IV", "Steam", "0"},
        {"FC 25", "EA app", "0"},
        {"eFootball 2025", "Steam", "0"},
        {"Liên Minh Huyền Thoại: Tốc Chiến", "", "1"},
        {"FIFA Online 4", "Garena", "1"},
        {"Đột Kích", "VTC", "1"},
        {"Võ Lâm Truyền Kỳ", "VNG", "1"},
        {"Audition", "VTC", "1"},
        {"Path of Exile 2", "Steam", "0"},
        {"Diablo IV", "Battle.net", "1"},
        {"Overwatch 2", "Battle.net", "0"},
        {"World of Warcraft", "Battle.net", "0"},
        {"Hearthstone", "Battle.net", "1"},
        {"Monster Hunter Wilds", "Steam", "0"},
        {"Palworld", "Steam", "1"},
        {"Stardew Valley", "Steam", "1"},
        {"Terraria", "Steam", "0"},
        {"Minecraft", "Xbox", "0"},
        {"Rust", "Steam", "0"},
        {"ARK: Survival Ascended", "Steam", "0"},
        {"Sekiro: Shadows Die Twice", "Steam", "1"},
        {"Hogwarts Legacy", "Steam", "1"},
        {"Resident Evil 4", "Steam", "1"},
        {"Street Fighter 6", "Steam", "0"},
        {"TEKKEN 8", "Steam", "0"},
        {"Naraka: Bladepoint", "Steam", "1"},
        {"Lost Ark", "Steam", "0"},
        {"Marvel Rivals", "Steam", "0"},
        {"Delta Force", "Steam", "0"},
        {"<b>x</b>", "Steam", "0"},
        {"The Sims 4", "EA app", "1"},
        {"Euro Truck Simulator 2", "Steam", "1"},
    };
    json list = json::array();
    // The first row gets 101, the second 102 and so on.
    int id = 101;
    // The four name and value pairs become one object, since each pair starts with a string; the
    // object is then appended as a single element.
    for (const auto& g : games) list.push_back({{"id", id++}, {"name", g.name}, {"platform", g.platform}, {"viethoa", g.viethoa}});
    return list;
}

json Catalog::HostGateways()
{
    // json::array makes the outer list an array, while each inner list of pairs that start with a
    // string becomes an object.
    return json::array({
        {{"id", 1}, {"name", "VNPT Hà Nội 01"}, {"gateway", "gw-hni-01"}, {"isp", "vnpt"}},
        {{"id", 2}, {"name", "VNPT TP.HCM 01"}, {"gateway", "gw-hcm-01"}, {"isp", "vnpt"}},
        {{"id", 3}, {"name", "Viettel Hà Nội 01"}, {"gateway", "gw-hni-11"}, {"isp", "viettel"}},
        {{"id", 4}, {"name", "Viettel TP.HCM 02"}, {"gateway", "gw-hcm-02"}, {"isp", "viettel"}},
        {{"id", 5}, {"name", "FPT Đà Nẵng 01"}, {"gateway", "gw-dng-01"}, {"isp", "fpt"}},
        {{"id", 6}, {"name", "FPT TP.HCM 03"}, {"gateway", "gw-hcm-03"}, {"isp", "fpt"}},
    });
}

std::string Catalog::NotificationImage(int id)
{
    const char* colors[] = {"#1E88E5", "#43A047", "#FB8C00"};
    // Ids 1, 2 and 3 take the three colours in order and 4 starts again at the first. Zero and
    // negative ids also use the first, because a negative remainder would index before the array.
    const std::string color = colors[(id > 0 ? id - 1 : 0) % 3];
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"240\" viewBox=\"0 0 640 240\">"
           "<rect width=\"640\" height=\"240\" rx=\"16\" fill=\"" + color + "\"/>"
           "<circle cx=\"540\" cy=\"60\" r=\"90\" fill=\"#ffffff\" fill-opacity=\"0.15\"/>"
           "<text x=\"40\" y=\"140\" font-family=\"Inter, sans-serif\" font-size=\"56\" font-weight=\"700\" fill=\"#ffffff\">HalvoraDesk</text>"
           "</svg>";
}

json Catalog::Notifications(const std::string& imageBase, int64_t nowMs)
{
    // Builds the address for one notice, for example imageBase followed by /static/notice-3.svg.
    // The path has to agree with the one under which the service serves NotificationImage.
    auto image = [&](int id) { return imageBase + "/static/notice-" + std::to_string(id) + ".svg"; };
    // Newest first: created two hours, three days and nine days before nowMs. As all dates move
    // with nowMs, no notice in a reply has expired at that time.
    return json::array({
        {{"id", 3}, {"caption", "Khuyến mãi nạp tiền tháng này"},
         {"message", "Nạp tiền qua chuyển khoản ngân hàng để nhận thêm 12,7% giá trị nạp. Áp dụng đến hết tháng."},
         {"image_url", image(3)}, {"created_at", IsoUtc(nowMs - 2 * 3600 * 1000)}, {"expires_in", IsoUtc(nowMs + 20 * Day)}},
        {{"id", 2}, {"caption", "Ra mắt cấu hình Ultra"},
         {"message", "Cấu hình Ultra với RTX 4090 đã có mặt cho hội viên Quellaris Plus."},
         {"image_url", image(2)}, {"created_at", IsoUtc(nowMs - 3 * Day)}, {"expires_in", IsoUtc(nowMs + 27 * Day)}},
        {{"id", 1}, {"caption", "Bảo trì định kỳ"},
         {"message", "Hệ thống bảo trì từ 02:00 đến 04:00 sáng thứ Hai hàng tuần. Phiên đang chạy không bị ảnh hưởng."},
         {"image_url", image(1)}, {"created_at", IsoUtc(nowMs - 9 * Day)}, {"expires_in", IsoUtc(nowMs + 60 * Day)}},
    });
}

json Catalog::TopUp(const std::string& paymentRef, int64_t nowMs)
{
    // The promotion window runs from 5 days before nowMs to 25 days after it, so every reply shows
    // it as running. The rate is also spelled out as 12,7% in its name and description and in
    // notice 3, so a change of PromotionPercent must be made in those texts too.
    return json{{"bank_bin", "970436"},
                {"bank_name", "Vietcombank"},
                {"account_id", "1039284756"},
                {"account_name", "CONG TY TNHH HALVORA VIET NAM"},
                {"payment_ref", paymentRef},
                {"promotion",
                 {{"id", 12},
                  {"name", "Nạp tiền nhận thêm 12,7%"},
                  {"description", "Tặng thêm 12,7% giá trị cho mọi giao dịch nạp tiền qua chuyển khoản."},
                  {"percent", PromotionPercent},
                  {"start_time", IsoUtc(nowMs - 5 * Day)},
                  {"end_time", IsoUtc(nowMs + 25 * Day)}}}};
}

std::string Catalog::IsoUtc(int64_t epochMs)
{
    // Whole-number division drops the milliseconds: 1999 becomes second 1 and prints as
    // 1970-01-01T00:00:01Z.
    const std::time_t t = static_cast<std::time_t>(epochMs / 1000);
    // gmtime_r fills this local tm instead of a buffer shared by the process, so threads can
    // format dates at the same time.
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // A date with a four-digit year takes 20 characters and the closing zero.
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace HDS::LocalService
