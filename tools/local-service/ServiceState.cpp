/*
 * Keeps accounts, rental sessions, waiting entries, sign-in cookies and pending broadcasts in
 * memory under one mutex, and answers requests with a status code and JSON. Load comes first and
 * fills the accounts. A user then goes through SignIn, Join and repeated Poll calls, the last of
 * which creates the session; Close ends it and Remove deletes it. Tick, called regularly, moves
 * time on by billing sessions, sending events and dropping idle cookies. Changes to saved data set
 * m_dirty, and SaveIfDirty writes accounts and sessions to the state file; the queue, cookies and
 * broadcasts live only in memory.
 */
#include "ServiceState.h"

#include "Catalog.h"
#include "JsonText.h"
#include "ServiceLog.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace HDS::LocalService {

using nlohmann::json;

namespace {

// The fifth wrong password in a row locks the account for LockMs; a successful sign-in sets the
// count back to zero.
constexpr int MaxFailedSignIns = 5;
constexpr int64_t LockMs = 60'000;
// An alert goes out once this many billed minutes remain.
constexpr int AlertMinutes = 10;

// The parameter is unsigned char because std::tolower is undefined for negative values, which the
// bytes of accented letters would otherwise give.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The index is the number StatusOf returns, 1 to 4, or the 0 that BuildSessionJson uses for a
// closed session.
const char* StatusName(int status)
{
    static const char* names[] = {"offline", "waiting", "booting", "loading", "online"};
    return status >= 0 && status < 5 ? names[status] : "offline";
}

// An @ cannot pass, so a new username can never equal somebody's e-mail address.
// FindAccountByLogin relies on that, as it searches both with the same text.
bool ValidUsername(const std::string& s)
{
    if (s.size() < 3 || s.size() > 32) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; });
}

bool ValidEmail(const std::string& s)
{
    const auto at = s.find('@');
    return s.size() <= 254 && at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos
           && s.find_first_of(" \t\r\n") == std::string::npos && s.back() != '.';
}

// Digits only: a leading + or spaces between groups are refused.
bool ValidPhone(const std::string& s)
{
    return s.size() >= 9 && s.size() <= 12 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

json Refusal(const char* message) { return json{{"success", false}, {"message", message}}; }

// Writes a temporary file beside the target and renames it over the target, so a crash leaves
// either the old state or the new one, never half of each. Throws if the new content could not be
// put in place. The temporary name is fixed for a path, so calls for the same path must not
// overlap.
void WriteAtomically(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    // O_TRUNC clears what an interrupted run may have left under this name. Mode 0600 keeps the
    // file to its owner, since it holds password hashes and personal details.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + tmp);
    size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from the count already done.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            std::remove(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp);
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the new name
    // pointing at an empty or partial file.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
    // The rename itself is an entry in the folder, so the folder is synced too. A bare file name
    // has an empty parent path, which stands for the current folder. A failure here is ignored, as
    // the new file is already in place.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

// The order matters: MakeDefaults pairs these entries by index with its own table of details, and
// gives the last one a running session.
const std::vector<ServiceState::DefaultAccount>& ServiceState::DefaultAccounts()
{
    static const std::vector<DefaultAccount> accounts = {
        {"minhanh", "demo-minhanh", "balance 250.000 đ, Quellaris, no session"},
        {"baoquoc", "demo-baoquoc", "balance 4.500 đ, too little to rent (10.000 đ needed)"},
        {"thuha", "demo-thuha", "balance 120.000 đ, a Gaming PC already rented and ready"},
    };
    return accounts;
}

ServiceState::ServiceState(std::string stateFile, Durations durations, EventHub& events)
    : m_file(std::move(stateFile)), m_durations(durations), m_events(events)
{
}

int64_t ServiceState::NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Puts an @ in front and moves each ASCII letter 7 places on, wrapping after z; other characters
// stay. For example host12 becomes @ovza12, with s turning into z and t wrapping round to a.
// Whoever reads the value must undo the same shift.
std::string ServiceState::EncodeSecret(const std::string& plain)
{
    std::string out = "@";
    for (char c : plain) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 7) % 26);
        else if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 7) % 26);
        out += c;
    }
    return out;
}

// ---- persistence

void ServiceState::MakeDefaults()
{
    // Load calls this with m_mutex held. Everything is cleared and both counters restart, so the
    // accounts get ids 10001 to 10003 and the session gets 5001.
    m_accounts.clear();
    m_sessions.clear();
    m_nextAccountId = 10001;
    m_nextSessionId = 5001;
    // One row for each entry of DefaultAccounts, in the same order. The loop below runs to the
    // length of that list, so an account added there needs a row here, or the index runs past the
    // end.
    const struct {
        const char* email;
        const char* name;
        const char* phone;
        double balance;
        int32_t premium;
    } details[] = {
        {"minh.anh@example.vn", "Minh Anh", "0912345678", 250'000, 1},
        {"bao.quoc@example.vn", "Bảo Quốc", "0987654321", 4'500, 0},
        {"thu.ha@example.vn", "Thu Hà", "0909123456", 120'000, 1},
    };
    for (size_t i = 0; i < DefaultAccounts().size(); ++i) {
        Account a;
        a.id = m_nextAccountId++;
        a.username = DefaultAccounts()[i].username;
        a.email = details[i].email;
        a.name = details[i].name;
        a.phone = details[i].phone;
        a.password = PasswordHash::Make(DefaultAccounts()[i].password, m_durations.hashIterations);
        a.balance = details[i].balance;
        a.premium = details[i].premium;
        a.paymentRef = "HDSNAP" + std::to_string(a.id);
        m_accounts.push_back(std::move(a));
    }
    // The third account starts with a session whose machine has booted, so
    // signing in with it shows the session screen at once.
    const int64_t now = NowMs();
    const int32_t rented = CreateSession(m_accounts.back().id, 2, now);
    // StatusOf calls a machine connectable once a full boot time has passed since bootStartMs, so
    // moving the start back by exactly that much makes it ready now.
    for (auto& s : m_sessions)
        if (s.id == rented) s.bootStartMs = now - m_durations.boot.count();
    // Makes the next SaveIfDirty create the state file even if no request changes anything.
    m_dirty = true;
}

// The caller holds m_mutex. Failed sign-in counts, locks and the connected flag are left out, so
// they do not survive a restart. FromJson demands each member written here, so a member added to
// both makes older files count as damaged unless the reader allows for its absence.
json ServiceState::ToJson() const
{
    json accounts = json::array();
    for (const auto& a : m_accounts)
        accounts.push_back({{"id", a.id},
                            {"username", a.username},
                            {"email", a.email},
                            {"name", a.name},
                            {"phone", a.phone},
                            {"avatarUrl", a.avatarUrl},
                            {"password", {{"salt", a.password.salt}, {"hash", a.password.hash}, {"iterations", a.password.iterations}}},
                            {"balance", a.balance},
                            {"premium", a.premium},
                            {"paymentRef", a.paymentRef}});
    json sessions = json::array();
    for (const auto& s : m_sessions)
        sessions.push_back({{"id", s.id},
                            {"accountId", s.accountId},
                            {"typeId", s.typeId},
                            {"name", s.name},
                            {"createdMs", s.createdMs},
                            {"bootStartMs", s.bootStartMs},
                            {"billedUntilMs", s.billedUntilMs},
                            {"minutes", s.minutes},
                            {"totalCost", s.totalCost},
                            {"closed", s.closed},
                            {"closedMs", s.closedMs},
                            {"closedReason", s.closedReason},
                            {"insufBalance", s.insufBalance},
                            {"stayAwake", s.stayAwake},
                            {"alerted", s.alerted},
                            {"updatedMs", s.updatedMs},
                            {"peerId", s.peerId},
                            {"signalSession", s.signalSession}});
    return json{{"version", 1},
                {"nextAccountId", m_nextAccountId},
                {"nextSessionId", m_nextSessionId},
                {"accounts", accounts},
                {"sessions", sessions}};
}

// Builds everything in local vectors and assigns the members only at the end. A throw anywhere
// before that leaves the current state as it was.
void ServiceState::FromJson(const json& j)
{
    // at() and get<>() throw on a missing member or a wrong type: the caller
    // treats that as a damaged file.
    auto int32At = [](const json& object, const char* name) {
        const auto v = JsonInt32(object.at(name));
        if (!v) throw std::runtime_error(std::string(name) + " is not a 32-bit whole number");
        return *v;
    };
    auto int64At = [](const json& object, const char* name) {
        const auto v = JsonInt64(object.at(name));
        if (!v) throw std::runtime_error(std::string(name) + " is not a 64-bit whole number");
        return *v;
    };
    if (int32At(j, "version") != 1) throw std::runtime_error("unknown state version");
    std::vector<Account> accounts;
    for (const auto& a : j.at("accounts")) {
        Account x;
        x.id = int32At(a, "id");
        x.username = a.at("username").get<std::string>();
        x.email = a.at("email").get<std::string>();
        x.name = a.at("name").get<std::string>();
        x.phone = a.at("phone").get<std::string>();
        x.avatarUrl = a.at("avatarUrl").get<std::string>();
        x.password.salt = a.at("password").at("salt").get<std::string>();
        x.password.hash = a.at("password").at("hash").get<std::string>();
        x.password.iterations = int32At(a.at("password"), "iterations");
        x.balance = a.at("balance").get<double>();
        x.premium = int32At(a, "premium");
        x.paymentRef = a.at("paymentRef").get<std::string>();
        // Tick stops before a balance would go below zero, so a negative one cannot come from
        // normal running.
        if (!std::isfinite(x.balance) || x.balance < 0) throw std::runtime_error("an account's balance is not a number of đồng");
        if (x.id <= 0) throw std::runtime_error("an account id is not positive");
        if (x.premium < 0 || x.premium > 2) throw std::runtime_error("an account's premium level is unknown");
        // The same range as the --hash-iterations option. It also bounds how long Verify can keep
        // a sign-in waiting.
        if (x.password.iterations < 1000 || x.password.iterations > 10'000'000)
            throw std::runtime_error("an account's password hash has an odd number of rounds");
        // FindAccount returns the first match, so a second account with the same id could never be
        // reached by id.
        for (const auto& other : accounts)
            if (other.id == x.id) throw std::runtime_error("two accounts share an id");
        accounts.push_back(std::move(x));
    }
    std::vector<RentalSession> sessions;
    for (const auto& s : j.at("sessions")) {
        RentalSession x;
        x.id = int32At(s, "id");
        x.accountId = int32At(s, "accountId");
        x.typeId = int32At(s, "typeId");
        x.name = s.at("name").get<std::string>();
        x.createdMs = int64At(s, "createdMs");
        x.bootStartMs = int64At(s, "bootStartMs");
        x.billedUntilMs = int64At(s, "billedUntilMs");
        x.minutes = int64At(s, "minutes");
        x.totalCost = s.at("totalCost").get<double>();
        x.closed = s.at("closed").get<bool>();
        x.closedMs = int64At(s, "closedMs");
        x.closedReason = s.at("closedReason").get<std::string>();
        x.insufBalance = s.at("insufBalance").get<bool>();
        x.stayAwake = s.at("stayAwake").get<bool>();
        x.alerted = s.at("alerted").get<bool>();
        x.updatedMs = int64At(s, "updatedMs");
        x.peerId = s.at("peerId").get<std::string>();
        x.signalSession = s.at("signalSession").get<std::string>();
        // Price, time limit and display name come from the catalog, and Tick skips a session whose
        // type it cannot find, so such a session would never be billed.
        if (!Catalog::FindType(x.typeId)) throw std::runtime_error("session of an unknown machine type");
        if (x.id <= 0) throw std::runtime_error("a session id is not positive");
        if (!std::isfinite(x.totalCost) || x.totalCost < 0 || x.minutes < 0)
            throw std::runtime_error("a session's cost or minutes are not a count");
        // Accounts are read before sessions so that each owner can be checked here.
        if (std::none_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.id == x.accountId; }))
            throw std::runtime_error("a session of no account");
        sessions.push_back(std::move(x));
    }
    // The next ids: positive, past every id in use, and below INT32_MAX,
    // which could not be counted past.
    const int32_t nextAccount = int32At(j, "nextAccountId");
    const int32_t nextSession = int32At(j, "nextSessionId");
    if (nextAccount <= 0 || nextSession <= 0 || nextAccount == INT32_MAX || nextSession == INT32_MAX)
        throw std::runtime_error("the next id is out of range");
    // With accounts 10001 to 10003 the counter must be at least 10004; a lower one would give a
    // new account an id that is taken.
    for (const auto& a : accounts)
        if (a.id >= nextAccount) throw std::runtime_error("the next account id is already in use");
    for (const auto& x : sessions)
        if (x.id >= nextSession) throw std::runtime_error("the next session id is already in use");
    // All checks have passed, and nothing from here on can throw, so the four members change
    // together.
    m_nextAccountId = nextAccount;
    m_nextSessionId = nextSession;
    m_accounts = std::move(accounts);
    m_sessions = std::move(sessions);
}

// Has three outcomes, described in the returned text: no file, so the demo accounts are made; a
// good file, which is read; or a damaged one, which leads to the demo accounts as well. The mutex
// is held throughout.
std::string ServiceState::Load()
{
    std::lock_guard lock(m_mutex);
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        MakeDefaults();
        return "No state file at " + m_file + ": starting with the " + std::to_string(DefaultAccounts().size()) + " demo accounts";
    }
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    try {
        FromJson(json::parse(text.str()));
        // A session left open by a service that stopped is still open; its
        // billing continues from now, not from the time the service was down.
        const int64_t now = NowMs();
        // A value of 0 means billing has not begun, and it must stay 0 so that Tick still waits
        // for the machine to finish booting.
        for (auto& s : m_sessions)
            if (!s.closed && s.billedUntilMs > 0) s.billedUntilMs = now;
        return "State read from " + m_file + ": " + std::to_string(m_accounts.size()) + " accounts, "
               + std::to_string(m_sessions.size()) + " sessions";
    } catch (const std::exception& e) {
        // A name of its own, even for two damaged files within a millisecond.
        const std::string base = m_file + ".bad-" + std::to_string(NowMs());
        std::string aside = base;
        // Tries the plain name first, then the endings -2, -3 and so on until one is free.
        for (int n = 2; std::filesystem::exists(aside); ++n) aside = base + "-" + std::to_string(n);
        std::error_code ec;
        std::filesystem::rename(m_file, aside, ec);
        MakeDefaults();
        return "State file " + m_file + " is damaged (" + e.what() + "); set aside as " + aside
               + "; starting with a clean state";
    }
}

// Does nothing unless something changed. The state is copied to JSON under the lock and written
// without it. Calls must come one at a time, because WriteAtomically uses a single temporary name
// for the file.
void ServiceState::SaveIfDirty()
{
    json state;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dirty) return;
        state = ToJson();
        // Cleared under the same lock as the copy. A change made during the write sets the flag
        // again and goes out with the next save.
        m_dirty = false;
    }
    // Written out of the lock: requests go on meanwhile.
    const std::string text = state.dump(2);
    try {
        WriteAtomically(m_file, text);
    } catch (...) {
        // The copy did not reach the disk, so the flag is set again for a later call to retry, and
        // the caller still gets the error.
        std::lock_guard lock(m_mutex);
        m_dirty = true;
        throw;
    }
}

// ---- sign-in

Account* ServiceState::FindAccount(int32_t id)
{
    // The caller holds m_mutex. The pointer leads into m_accounts, so it must not be kept after
    // the lock is released: Register may grow the vector and move its elements.
    for (auto& a : m_accounts)
        if (a.id == id) return &a;
    return nullptr;
}

// Matches the username or the e-mail address, ignoring the case of ASCII letters. The rules for
// the lock and the returned pointer are those of FindAccount.
Account* ServiceState::FindAccountByLogin(const std::string& login)
{
    const std::string l = Lower(login);
    for (auto& a : m_accounts)
        if (Lower(a.username) == l || Lower(a.email) == l) return &a;
    return nullptr;
}

// Works in two locked steps with the password check between them. The first finds the account and
// copies its hash; the second counts a failure, or creates the cookie and the reply. A locked
// account is refused in the first step, even with the right password.
ServiceState::SignInResult ServiceState::SignIn(const std::string& user, const std::string& password)
{
    // The slow hash runs outside the lock; the account is looked up again after it.
    PasswordHash stored;
    int32_t id = 0;
    // Taken before the hash runs, so the lock time and the cookie's idle time count from the start
    // of the attempt.
    const int64_t now = NowMs();
    {
        std::lock_guard lock(m_mutex);
        Account* a = FindAccountByLogin(user);
        if (!a) {
            SignInResult r;
            r.outcome = SignInOutcome::BadCredentials;
            return r;
        }
        if (a->lockedUntilMs > now) {
            SignInResult r;
            r.outcome = SignInOutcome::Locked;
            r.username = a->username;
            return r;
        }
        stored = a->password;
        id = a->id;
    }
    const bool ok = stored.Verify(password);
    std::lock_guard lock(m_mutex);
    Account* a = FindAccount(id);
    SignInResult r;
    if (!a) return r;
    r.username = a->username;
    if (!ok) {
        // Failures one to four only raise the count. The fifth sets it back to 0 and locks the
        // account for 60 seconds, yet is itself answered as bad credentials; the next attempt is
        // the first to be told Locked.
        if (++a->failedSignIns >= MaxFailedSignIns) {
            a->failedSignIns = 0;
            a->lockedUntilMs = now + LockMs;
        }
        r.outcome = SignInOutcome::BadCredentials;
        return r;
    }
    a->failedSignIns = 0;
    r.outcome = SignInOutcome::Ok;
    r.cookie = PasswordHash::RandomHex(32);
    // Also notes the newest event id at this moment, which CookieEventStart hands out later as the
    // place to start reading events.
    m_cookies[r.cookie] = Cookie{a->id, now, m_events.LastId()};
    // The newest session may already be closed and merely not removed yet, so inSession checks the
    // closed flag as well.
    const RentalSession* s = CurrentSession(a->id);
    r.reply = json{{"account",
                    {{"id", a->id},
                     {"email", a->email},
                     {"avatar_url", a->avatarUrl.empty() ? json(nullptr) : json(a->avatarUrl)},
                     {"name", a->name},
                     {"premium", a->premium},
                     {"balance", a->balance}}},
                   {"inSession", s && !s->closed}};
    // Only scheduled here; Tick publishes it once the delay has passed. Signing out does not
    // cancel it.
    m_broadcasts.push_back({a->id, now + m_durations.broadcastDelay.count()});
    return r;
}

// Returns the account id, or 0 for an unknown or expired cookie; account ids are positive, so 0 is
// free for this. Each success renews the idle time.
int32_t ServiceState::Authenticate(const std::string& cookie)
{
    std::lock_guard lock(m_mutex);
    auto it = m_cookies.find(cookie);
    if (cookie.empty() || it == m_cookies.end()) return 0;
    const int64_t now = NowMs();
    // With the default of 120000 ms, a cookie last used exactly 120000 ms ago still passes, and
    // one millisecond more ends it.
    if (now - it->second.lastSeenMs > m_durations.cookieIdle.count()) {
        m_cookies.erase(it);
        return 0;
    }
    it->second.lastSeenMs = now;
    return it->second.accountId;
}

// Looks without renewing lastSeenMs, so asking here does not keep a sign-in alive. An idle cookie
// counts as valid until Authenticate or Tick erases it.
bool ServiceState::CookieValid(const std::string& cookie)
{
    std::lock_guard lock(m_mutex);
    return m_cookies.count(cookie) > 0;
}

// For an unknown cookie the answer is the newest event id, so the reader gets no backlog.
uint64_t ServiceState::CookieEventStart(const std::string& cookie)
{
    std::lock_guard lock(m_mutex);
    auto it = m_cookies.find(cookie);
    return it == m_cookies.end() ? m_events.LastId() : it->second.eventStart;
}

// Ends only the sign-in. A rented session stays open and goes on being billed.
void ServiceState::SignOut(const std::string& cookie)
{
    std::lock_guard lock(m_mutex);
    m_cookies.erase(cookie);
}

// ---- accounts

ServiceState::Outcome ServiceState::Register(const json& payload)
{
    // Checks go from cheap to costly: missing fields give 400, values that break a rule give 200
    // with success false, and only then is the password hashed and the name looked up.
    const auto username = JsonText(payload, "username"), password = JsonText(payload, "password"),
               repassword = JsonText(payload, "repassword"), email = JsonText(payload, "email"),
               phone = JsonText(payload, "phone");
    if (!username || !password || !repassword || !email || !phone)
        return {400, Refusal("Vui lòng điền đầy đủ thông tin đăng ký.")};
    if (!ValidUsername(*username))
        return {200, Refusal("Tên đăng nhập phải dài 3–32 ký tự, chỉ gồm chữ cái không dấu, chữ số, dấu chấm hoặc gạch dưới.")};
    if (password->size() < 8 || password->size() > 128) return {200, Refusal("Mật khẩu phải dài từ 8 đến 128 ký tự.")};
    if (*password != *repassword) return {200, Refusal("Mật khẩu nhập lại không khớp.")};
    if (!ValidEmail(*email)) return {200, Refusal("Địa chỉ e-mail không hợp lệ.")};
    if (!ValidPhone(*phone)) return {200, Refusal("Số điện thoại không hợp lệ.")};
    // Hashed before the lock is taken, because it is slow and would hold up all other requests.
    const PasswordHash hash = PasswordHash::Make(*password, m_durations.hashIterations);
    std::lock_guard lock(m_mutex);
    // Both lookups share one lock with the push_back below, so two simultaneous registrations
    // cannot both get the same name or address.
    if (FindAccountByLogin(*username)) return {409, Refusal("Tên đăng nhập đã được sử dụng.")};
    if (FindAccountByLogin(*email)) return {409, Refusal("Địa chỉ e-mail đã được sử dụng.")};
    // The largest value is never given out, since the counter could not step past it and FromJson
    // would refuse the saved file.
    if (m_nextAccountId == INT32_MAX) return {503, Refusal("Không thể tạo thêm tài khoản.")};
    Account a;
    a.id = m_nextAccountId++;
    a.username = *username;
    a.email = *email;
    a.name = *username;
    a.phone = *phone;
    a.password = hash;
    a.paymentRef = "HDSNAP" + std::to_string(a.id);
    m_accounts.push_back(std::move(a));
    m_dirty = true;
    return {200, json{{"success", true}, {"message", "Đăng ký thành công. Bạn có thể đăng nhập ngay."}}};
}

// Returns the username for signing in, not the display name.
std::optional<std::string> ServiceState::AccountNameByEmail(const std::string& email)
{
    std::lock_guard lock(m_mutex);
    for (const auto& a : m_accounts)
        if (Lower(a.email) == Lower(email)) return a.username;
    return std::nullopt;
}

// An unknown account reads as 0, the same as an empty balance. PaymentRef and Premium likewise
// answer with an empty text and 0.
double ServiceState::Balance(int32_t account)
{
    std::lock_guard lock(m_mutex);
    const Account* a = FindAccount(account);
    return a ? a->balance : 0;
}

std::string ServiceState::PaymentRef(int32_t account)
{
    std::lock_guard lock(m_mutex);
    const Account* a = FindAccount(account);
    return a ? a->paymentRef : std::string();
}

int32_t ServiceState::Premium(int32_t account)
{
    std::lock_guard lock(m_mutex);
    const Account* a = FindAccount(account);
    return a ? a->premium : 0;
}

// The callers, Close and Tick, hold m_mutex, which keeps the balance steady while it is read.
void ServiceState::PublishBalance(const Account& a)
{
    m_events.Publish(a.id, "balance", json{{"amount", a.balance}}.dump());
}

// ---- queue

RentalSession* ServiceState::CurrentSession(int32_t account)
{
    // Sessions are appended as they are made, so walking backwards finds the account's newest one.
    // It may be closed: it stays current until Remove deletes it or a newer one is made, and after
    // Remove an older closed one may take its place. The caller holds m_mutex, and the pointer is
    // good only until m_sessions changes.
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it)
        if (it->accountId == account) return &*it;
    return nullptr;
}

// Malformed requests get 400, an unknown account 401 and an open rental 409. Refusals about the
// rental itself, such as too little balance, come with 200 and an error name in the body.
ServiceState::Outcome ServiceState::Join(int32_t account, const json& payload)
{
    if (!payload.is_object()) return {400, json{{"error", "invalid_operation"}}};
    auto type = payload.find("type");
    auto sub = payload.find("subscription");
    // A number past the 32-bit range is refused, not cut down to another type.
    const auto typeId = type == payload.end() ? std::nullopt : JsonInt32(*type);
    if (!typeId || sub == payload.end() || !sub->is_boolean()) return {400, json{{"error", "invalid_operation"}}};
    std::lock_guard lock(m_mutex);
    const Account* a = FindAccount(account);
    if (!a) return {401, json{{"error", "access_denied"}}};
    const RentalSession* current = CurrentSession(account);
    if (current && !current->closed) return {409, json{{"error", "invalid_operation"}}};
    // Joining again while still waiting returns the same token, so the user keeps the place in the
    // queue. An entry with a sessionId has finished waiting and is passed over.
    for (const auto& [token, e] : m_queue)
        if (e.accountId == account && e.sessionId == 0) return {200, json{{"token", token}}};
    if (sub->get<bool>()) return {200, json{{"error", "no_subscription"}}};
    const MachineTypeInfo* t = Catalog::FindType(*typeId);
    if (!t) return {200, json{{"error", "not_found"}}};
    if (a->premium < t->premium) return {200, json{{"error", "queue_unavailable"}}};
    if (a->balance < Catalog::MinBalance) return {200, json{{"error", "insuf_balance"}, {"minBalance", Catalog::MinBalance}}};
    QueueEntry e;
    e.token = PasswordHash::RandomHex(16);
    e.accountId = account;
    e.typeId = t->id;
    e.joinedMs = NowMs();
    // The starting place is made up: 4 with an empty queue, 6 when two entries are there. Poll
    // counts it down by time, not by the others leaving.
    e.firstPosition = 4 + static_cast<int32_t>(m_queue.size());
    m_queue[e.token] = e;
    return {200, json{{"token", e.token}}};
}

// While the wait lasts, reports a shrinking position. The first poll after it creates the session;
// no timer does, so a rental nobody polls for never starts.
ServiceState::Outcome ServiceState::Poll(int32_t account, const std::string& token)
{
    std::lock_guard lock(m_mutex);
    auto it = m_queue.find(token);
    // A token of another account is answered like an unknown one.
    if (it == m_queue.end() || it->second.accountId != account)
        return {404, json{{"status", "failed"}, {"error", "Không tìm thấy lượt chờ này."}}};
    QueueEntry& e = it->second;
    const int64_t now = NowMs();
    const int64_t waited = now - e.joinedMs;
    const int64_t total = m_durations.queue.count();
    // With a queue time of 0 this is already false on the first poll, so the session is made at
    // once.
    if (waited < total) {
        const double left = total > 0 ? double(total - waited) / double(total) : 0;
        // With a 10000 ms queue and a first position of 4, the user sees 4 at the start, 3 after
        // 2500 ms (0.75 * 4) and 1 after 9000 ms (0.4 rounded up).
        const int32_t position = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(left * e.firstPosition)));
        return {200, json{{"status", "waiting"}, {"waiters", e.firstPosition + 3}, {"position", position}}};
    }
    if (e.sessionId == 0) {
        if (m_nextSessionId == INT32_MAX) return {503, json{{"status", "failed"}}};
        // Remembering the id makes later polls return this session instead of creating another.
        // CreateSession leaves m_queue alone, so the reference e stays good.
        e.sessionId = CreateSession(account, e.typeId, now);
    }
    for (const auto& s : m_sessions)
        if (s.id == e.sessionId) return {200, json{{"status", "completed"}, {"session", BuildSessionJson(s, false, now)}}};
    return {200, json{{"status", "failed"}}};
}

// Works only while the entry is waiting. Once Poll has made a session the answer is 409, and the
// rental has to be ended with Close.
ServiceState::Outcome ServiceState::Cancel(int32_t account, const std::string& token)
{
    std::lock_guard lock(m_mutex);
    auto it = m_queue.find(token);
    if (it == m_queue.end() || it->second.accountId != account) return {404, json{{"error", "not_found"}}};
    if (it->second.sessionId != 0) return {409, json{{"error", "invalid_operation"}}};
    m_queue.erase(it);
    return {200, json{{"success", true}}};
}

// The caller holds m_mutex and makes sure m_nextSessionId can still be counted up. Returns the id
// rather than a pointer, because a later push_back may move the sessions.
int32_t ServiceState::CreateSession(int32_t account, int32_t typeId, int64_t now)
{
    RentalSession s;
    s.id = m_nextSessionId++;
    s.accountId = account;
    s.typeId = typeId;
    const MachineTypeInfo* t = Catalog::FindType(typeId);
    // Only the last two digits of the id are shown, without a leading zero: session 5001 ends in 1
    // and 5123 in 23. The name is therefore not unique.
    s.name = "PC " + (t ? t->name : std::string("Gaming")) + " " + std::to_string(s.id % 100);
    s.createdMs = now;
    s.bootStartMs = now;
    s.updatedMs = now;
    s.peerId = "host" + PasswordHash::RandomHex(8);
    // FindSignalSession looks a session up by this random text, not by its numeric id.
    s.signalSession = "sig" + PasswordHash::RandomHex(12);
    m_sessions.push_back(s);
    m_dirty = true;
    ServiceLog::Info("Session " + std::to_string(s.id) + " (" + s.name + ") made for account " + std::to_string(account));
    return s.id;
}

// ---- sessions

int ServiceState::StatusOf(const RentalSession& s, int64_t now, bool* connectable, int64_t* phaseStart) const
{
    // The status is worked out from the time since bootStartMs and never stored. With a 20000 ms
    // boot it is waiting from 0, booting from 2000, loading from 10000 and online from 17000, but
    // connectable only from 20000. phaseStart receives the moment the current phase began. Both
    // output pointers must be valid.
    const int64_t boot = m_durations.boot.count();
    const int64_t t = now - s.bootStartMs;
    struct Phase {
        double from;
        int status;
    };
    static const Phase phases[] = {{0.0, 1}, {0.1, 2}, {0.5, 3}, {0.85, 4}};
    *connectable = t >= boot;
    if (*connectable) {
        *phaseStart = s.bootStartMs + boot;
        return 4;
    }
    int status = 1;
    *phaseStart = s.bootStartMs;
    // The table is in ascending order, so the last phase whose start has passed is the one that
    // remains.
    for (const auto& p : phases) {
        const int64_t at = s.bootStartMs + static_cast<int64_t>(p.from * double(boot));
        if (now >= at) {
            status = p.status;
            *phaseStart = at;
        }
    }
    return status;
}

// The catalog cost is per hour. At a cost of 6000 a minute takes 100, so a balance of 4550 leaves
// 45 whole minutes, given as 2700 seconds; the odd 50 cannot pay for a minute. A closed session
// has nothing remaining, and the test on perMinute avoids dividing by zero.
json ServiceState::UsageJson(const RentalSession& s, double balance) const
{
    const MachineTypeInfo* t = Catalog::FindType(s.typeId);
    const double perMinute = t ? t->cost / 60.0 : 0;
    json usage{{"totalCost", s.totalCost}, {"useSeconds", double(s.minutes * 60)}};
    usage["remaining"] = s.closed || perMinute <= 0 ? json(0.0) : json(std::floor(balance / perMinute) * 60.0);
    return usage;
}

// Describes a session for the client; the caller holds m_mutex. A closed session is reported with
// status 0 and not connectable, whatever its boot time says.
json ServiceState::BuildSessionJson(const RentalSession& s, bool withConnection, int64_t now) const
{
    const MachineTypeInfo* t = Catalog::FindType(s.typeId);
    bool connectable = false;
    int64_t phaseStart = s.bootStartMs;
    const int status = s.closed ? 0 : StatusOf(s, now, &connectable, &phaseStart);
    if (s.closed) connectable = false;
    double balance = 0;
    for (const auto& a : m_accounts)
        if (a.id == s.accountId) balance = a.balance;
    json j{{"id", s.id},
           {"name", s.name},
           {"type", t ? Catalog::TypeJson(*t) : json(nullptr)},
           {"closed", s.closed},
           {"closedAt", s.closed ? json(Catalog::IsoUtc(s.closedMs)) : json(nullptr)},
           {"closedReason", s.closed && !s.closedReason.empty() ? json(s.closedReason) : json(nullptr)},
           {"insufBalance", s.insufBalance},
           {"stayAwake", s.stayAwake},
           {"connectable", connectable}};
    // Added only on request and only for an open session, so a closed one never hands out its
    // connection details.
    if (withConnection && !s.closed)
        j["connection"] = json{{"peer", EncodeSecret(s.peerId)},
                               {"session", EncodeSecret(s.signalSession)},
                               {"publicIP", "127.0.0.1"},
                               {"tunnelPort", nullptr},
                               {"gateway", "gw-hcm-02"}};
    j["usage"] = UsageJson(s, balance);
    j["status"] = StatusName(status);
    j["connected"] = s.connected;
    j["elapsed"] = s.minutes * 60;
    // Milliseconds left, counted from billed minutes rather than the clock: a limit of 3600000
    // with 15 minutes billed leaves 2700000. With a shortened billing tick it runs down faster to
    // match.
    j["expiresIn"] = t && !s.closed ? std::max<int64_t>(0, int64_t(t->timeoutMs) - s.minutes * 60'000) : 0;
    // No code writes updatedMs when a boot phase begins, so the start of the phase is taken when
    // it is later. The client then sees the time move with each phase.
    j["updatedAt"] = std::max(s.updatedMs, phaseStart);
    j["cancelAfter"] = nullptr;
    return j;
}

// Gives null when the account has no session. A closed one is still returned, so the client can
// show why it ended.
json ServiceState::SessionJson(int32_t account, bool withConnection)
{
    std::lock_guard lock(m_mutex);
    const RentalSession* s = CurrentSession(account);
    return s ? BuildSessionJson(*s, withConnection, NowMs()) : json(nullptr);
}

// The caller holds m_mutex and publishes whatever events belong to the closing. An empty reason
// means the user ended it, and BuildSessionJson shows that as null.
void ServiceState::CloseLocked(RentalSession& s, const std::string& reason, int64_t now)
{
    s.closed = true;
    s.closedMs = now;
    s.closedReason = reason;
    s.connected = false;
    s.updatedMs = now;
    m_dirty = true;
    // The entry that led to this session goes too, so its token is unknown to Poll from now on.
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = it->second.sessionId == s.id ? m_queue.erase(it) : std::next(it);
    ServiceLog::Info("Session " + std::to_string(s.id) + " closed" + (reason.empty() ? "" : " (" + reason + ")"));
}

// Closing an already closed session succeeds without changing it or sending an event, so a client
// may repeat the request.
ServiceState::Outcome ServiceState::Close(int32_t account)
{
    std::lock_guard lock(m_mutex);
    RentalSession* s = CurrentSession(account);
    if (!s) return {404, json{{"error", "not_found"}}};
    if (!s->closed) {
        CloseLocked(*s, {}, NowMs());
        if (Account* a = FindAccount(account)) PublishBalance(*a);
    }
    return {200, json::object()};
}

// Only a closed session can be removed; an open one must go through Close first.
ServiceState::Outcome ServiceState::Remove(int32_t account)
{
    std::lock_guard lock(m_mutex);
    RentalSession* s = CurrentSession(account);
    if (!s) return {404, json{{"error", "not_found"}}};
    if (!s->closed) return {409, json{{"error", "invalid_operation"}}};
    // Copied because s points into the vector: remove_if moves elements while it runs, and s->id
    // could change under the comparison.
    const int32_t id = s->id;
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(), [&](const RentalSession& x) { return x.id == id; }),
                     m_sessions.end());
    m_dirty = true;
    return {200, json::object()};
}

ServiceState::Outcome ServiceState::Reboot(int32_t account)
{
    std::lock_guard lock(m_mutex);
    RentalSession* s = CurrentSession(account);
    if (!s) return {404, json{{"error", "not_found"}}};
    if (s->closed) return {409, json{{"error", "invalid_operation"}}};
    const int64_t now = NowMs();
    // Restarting the boot clock takes StatusOf through all its phases again, so the machine is not
    // connectable until a full boot has passed. billedUntilMs stays as it is, so billing that has
    // begun goes on during the reboot.
    s->bootStartMs = now;
    s->updatedMs = now;
    s->connected = false;
    m_dirty = true;
    ServiceLog::Info("Session " + std::to_string(s->id) + " reboots");
    return {200, json::object()};
}

ServiceState::Outcome ServiceState::Config(int32_t account, const json& payload)
{
    auto keep = payload.is_object() ? payload.find("keepAlive") : payload.end();
    // The object test comes first, so keep is never read when the payload is some other kind of
    // JSON.
    if (!payload.is_object() || keep == payload.end() || !keep->is_boolean()) return {400, json{{"error", "invalid_operation"}}};
    std::lock_guard lock(m_mutex);
    RentalSession* s = CurrentSession(account);
    if (!s || s->closed) return {404, json{{"error", "not_found"}}};
    // Sending the current value again neither moves updatedMs nor causes a save.
    if (s->stayAwake != keep->get<bool>()) {
        s->stayAwake = keep->get<bool>();
        s->updatedMs = NowMs();
        m_dirty = true;
    }
    return {200, json::object()};
}

json ServiceState::AccountJson(int32_t account)
{
    std::lock_guard lock(m_mutex);
    const Account* a = FindAccount(account);
    if (!a) return nullptr;
    return json{{"id", a->id}, {"name", a->name}, {"premium", a->premium}, {"balance", a->balance}};
}

// ---- signalling

std::optional<ServiceState::SignalTarget> ServiceState::FindSignalSession(const std::string& signalSession)
{
    // Returns the target only when the session is open and fully booted. A machine still booting
    // gets the same answer as an unknown identifier.
    std::lock_guard lock(m_mutex);
    const int64_t now = NowMs();
    for (const auto& s : m_sessions) {
        if (s.signalSession != signalSession || s.closed) continue;
        bool connectable = false;
        int64_t phase = 0;
        StatusOf(s, now, &connectable, &phase);
        if (!connectable) return std::nullopt;
        return SignalTarget{s.id, s.accountId, s.peerId};
    }
    return std::nullopt;
}

// Takes an id rather than a pointer, so a session removed in the meantime is simply not found.
// m_dirty stays as it is, because the connected flag is not saved.
void ServiceState::SetConnected(int32_t sessionId, bool connected)
{
    std::lock_guard lock(m_mutex);
    for (auto& s : m_sessions)
        if (s.id == sessionId && s.connected != connected) {
            s.connected = connected;
            s.updatedMs = NowMs();
        }
}

// ---- time

void ServiceState::Tick()
{
    // Does everything that depends on time passing: billing, due broadcasts and idle cookies. It
    // need not run at exact intervals, since the billing loop catches up on each tick missed.
    std::lock_guard lock(m_mutex);
    const int64_t now = NowMs();
    const int64_t tick = m_durations.billingTick.count();
    for (auto& s : m_sessions) {
        if (s.closed) continue;
        bool connectable = false;
        int64_t phase = 0;
        StatusOf(s, now, &connectable, &phase);
        // Zero marks a session not billed yet. Billing starts at the first call that finds the
        // machine connectable, so the first boot is free.
        if (s.billedUntilMs == 0) {
            if (!connectable) continue;
            s.billedUntilMs = now;
        }
        const MachineTypeInfo* t = Catalog::FindType(s.typeId);
        Account* a = FindAccount(s.accountId);
        if (!t || !a) continue;
        const double perMinute = t->cost / 60.0;
        bool changed = false;
        // Charges once for every full tick gone by. With a 60000 ms tick and 150000 ms since the
        // last charge, two minutes are billed and 30000 ms carry over to the next call.
        while (!s.closed && now - s.billedUntilMs >= tick) {
            s.billedUntilMs += tick;
            // Checked before paying, so the balance never goes negative. At 100 a minute, 250 pays
            // for two minutes, and the third closes the session with 50 left.
            if (a->balance < perMinute) {
                s.insufBalance = true;
                // CloseLocked changes the queue but not m_sessions, so the loop over the sessions
                // stays valid.
                CloseLocked(s, "insuf_balance", now);
                m_events.Publish(a->id, "session_kicked", json{{"id", s.id}, {"reason", "insuf_balance"}}.dump());
                break;
            }
            a->balance -= perMinute;
            s.totalCost += perMinute;
            ++s.minutes;
            changed = true;
            // Closing here also ends the while loop through its condition, so no minute past the
            // time limit is charged.
            if (s.minutes * 60'000 >= t->timeoutMs) CloseLocked(s, "expired", now);
        }
        // A session closed without a charge in this call needs nothing more: CloseLocked has set
        // its time and the dirty flag.
        if (!changed) continue;
        s.updatedMs = now;
        m_dirty = true;
        PublishBalance(*a);
        m_events.Publish(a->id, "session_usage", UsageJson(s, a->balance).dump());
        const double minutesLeft = std::floor(a->balance / perMinute);
        // Sent once in a session's life. The alerted flag is saved, so a restart does not repeat
        // the alert.
        if (!s.closed && !s.alerted && minutesLeft <= AlertMinutes) {
            s.alerted = true;
            m_events.Publish(a->id, "session_alert",
                             json{{"message", "Số dư chỉ còn đủ cho khoảng " + std::to_string(int(minutesLeft)) + " phút thuê máy."}}.dump());
        }
    }
    for (auto it = m_broadcasts.begin(); it != m_broadcasts.end();) {
        if (it->dueMs > now) {
            ++it;
            continue;
        }
        m_events.Publish(it->accountId, "broadcast",
                         json{{"title", "Chào mừng trở lại!"},
                              {"message", "Khuyến mãi nạp tiền: tặng thêm 12,7% cho mọi giao dịch chuyển khoản trong tháng này."}}
                             .dump());
        it = m_broadcasts.erase(it);
    }
    // Uses the same limit as Authenticate. Without this sweep, cookies that no client presents
    // again would pile up.
    for (auto it = m_cookies.begin(); it != m_cookies.end();)
        it = now - it->second.lastSeenMs > m_durations.cookieIdle.count() ? m_cookies.erase(it) : std::next(it);
}

} // namespace HDS::LocalService
