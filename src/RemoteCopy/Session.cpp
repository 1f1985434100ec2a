/*
 * Converts a session to manifest JSON and back. The member names in ToJson and FromJson must stay
 * the same, since each end reads what the other wrote. FromJson checks types but not ranges or
 * totals, so a negative size gets through and is left to ParseManifest.
 */
#include "RemoteCopy/Session.h"

#include "Json/ApiJson.h"
#include "Json/JsonObjectReader.h"
#include "Json/JsonWriter.h"

namespace HDS::RemoteCopy {

using Client::ApiJson;
using Client::Json;
using Client::JsonObjectReader;
using Client::JsonWriter;

namespace {

// A null member reads as absent.
const Json* Present(const JsonObjectReader& r, std::string_view name)
{
    const Json* v = r.Find(name);
    return v && !v->is_null() ? v : nullptr;
}

// A missing or null member gives an empty string, which ParseManifest then refuses for the host,
// id and path.
QString TextOf(const JsonObjectReader& r, std::string_view name)
{
    const Json* v = Present(r, name);
    return v ? ApiJson::Text(*v, name) : QString();
}

// Numbers are JSON integers here; the service API's quoted numbers are not
// taken in a manifest.
const Json& Integer(const Json& v, std::string_view name)
{
    // Refuses 5.0 and "5" alike; only a bare 5 passes.
    if (!v.is_number_integer()) ApiJson::Fail(name, "expected an integer");
    return v;
}

int64_t Int64Of(const JsonObjectReader& r, std::string_view name)
{
    const Json* v = Present(r, name);
    // A missing number reads as 0, so an entry without a size counts as an empty file.
    return v ? ApiJson::Int64(Integer(*v, name), name) : 0;
}

} // namespace

std::string Session::ToJson() const
{
    JsonWriter w;
    w.BeginObject();
    w.Name("host"), w.Text(Host);
    w.Name("id"), w.Text(Id);
    w.Name("totalSize"), w.Int(TotalSize);
    w.Name("fileCount"), w.Int(FileCount);
    w.Name("fileList");
    w.BeginArray();
    for (const File& f : FileList) {
        w.BeginObject();
        w.Name("path"), w.Text(f.Path);
        w.Name("size"), w.Int(f.Size);
        w.Name("date"), w.Int(f.Date);
        w.EndObject();
    }
    w.EndArray();
    w.Name("fromDir"), w.Text(FromDir);
    w.EndObject();
    return w.Take();
}

Session Session::FromJson(std::string_view text)
{
    const Json j = ApiJson::Parse(text);
    JsonObjectReader r(j, "Session");
    Session s;
    s.Host = TextOf(r, "host");
    s.Id = TextOf(r, "id");
    s.TotalSize = Int64Of(r, "totalSize");
    if (const Json* v = Present(r, "fileCount")) s.FileCount = ApiJson::Int32(Integer(*v, "fileCount"), "fileCount");
    if (const Json* list = Present(r, "fileList")) {
        if (!list->is_array()) ApiJson::Fail("fileList", "expected an array");
        // Set even for an empty array, so that an absent list can be told from an empty one.
        s.HasFileList = true;
        for (const Json& e : *list) {
            // Refused outright, although null members elsewhere read as absent.
            if (e.is_null()) ApiJson::Fail("fileList", "null entry");
            JsonObjectReader fr(e, "Session.File");
            // Braces evaluate left to right, so path, size and date are read in that order.
            s.FileList.push_back(File{TextOf(fr, "path"), Int64Of(fr, "size"), Int64Of(fr, "date")});
        }
    }
    s.FromDir = TextOf(r, "fromDir");
    return s;
}

} // namespace HDS::RemoteCopy
