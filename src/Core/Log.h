#pragma once
// The program's one diagnostic log: one plain-text file per process start in
// the data root's logs/ folder, written by a background writer.

#include <QString>
#include <QStringList>
#include <QByteArray>

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace HDS::Client {

class Log {
public:
    enum class Level { Trace, Debug, Information, Warning, Error, Critical };

    // One formatted argument: its text for a hole without a format, and a
    // formatter for a hole with one ("{0:x}").
    struct Arg {
        std::string text;
        std::string (*withFormat)(const void*, std::string_view) = nullptr;
        const void* value = nullptr;
    };

    template <class... A> static void Debug(std::string_view tmpl, const A&... a) { Write(Level::Debug, nullptr, tmpl, {MakeArg(a)...}, sizeof...(A)); }
    template <class... A> static void Info(std::string_view tmpl, const A&... a) { Write(Level::Information, nullptr, tmpl, {MakeArg(a)...}, sizeof...(A)); }
    template <class... A> static void Warn(std::string_view tmpl, const A&... a) { Write(Level::Warning, nullptr, tmpl, {MakeArg(a)...}, sizeof...(A)); }
    template <class... A> static void Error(std::string_view tmpl, const A&... a) { Write(Level::Error, nullptr, tmpl, {MakeArg(a)...}, sizeof...(A)); }
    template <class... A> static void Error(const std::exception& e, std::string_view tmpl, const A&... a) { Write(Level::Error, &e, tmpl, {MakeArg(a)...}, sizeof...(A)); }
    template <class... A> static void Trace(std::string_view tmpl, const A&... a) { Write(Level::Trace, nullptr, tmpl, {MakeArg(a)...}, sizeof...(A)); }

    // Fills the holes of a message template strictly in order of appearance.
    // A template given without arguments is returned unchanged.
    static std::string Render(std::string_view tmpl, const std::vector<Arg>& args, bool hadArgs);
    // The exception in the form written after a message: type, ": ", message,
    // then each nested exception.
    static std::string DescribeException(const std::exception& e);

    // "{yyyy-MM-ddTHH-mm-ss}_p{pid}.log" for the given local time.
    static std::string FileName(long long msecsSinceEpoch, long long pid);
    // The file of this process, empty while the log runs on standard error.
    static std::string FilePath();
    // Creates the logger now (it is otherwise created at the first entry).
    static void EnsureStarted();
    // Writes out everything queued and closes the file; later entries go to
    // standard error.
    static void Shutdown();

    // Turns one argument into its logged form.
    template <class T> static Arg MakeArg(const T& v);

private:
    static void Write(Level level, const std::exception* e, std::string_view tmpl, std::vector<Arg> args, size_t count);
};

namespace LogDetail {
std::string ToText(const QString& s);
std::string ToText(const QByteArray& s);
std::string ToText(const std::string& s);
std::string ToText(std::string_view s);
std::string ToText(const char* s);
std::string ToText(bool b);
std::string ToText(double d);
std::string ToText(long long v);
std::string ToText(unsigned long long v);
std::string FormatNumber(long double v, bool integral, bool isSigned, std::string_view spec);

template <class T> struct IsList : std::false_type {};
template <class T> struct IsList<std::vector<T>> : std::true_type {};
template <> struct IsList<QStringList> : std::true_type {};
template <class T> struct IsList<QList<T>> : std::true_type {};
}

template <class T> Log::Arg Log::MakeArg(const T& v)
{
    using D = std::decay_t<T>;
    Arg a;
    if constexpr (std::is_same_v<D, std::nullptr_t>) {
        a.text = "(null)";
    } else if constexpr (std::is_pointer_v<D> && !std::is_same_v<D, const char*> && !std::is_same_v<D, char*>) {
        a.text = v ? LogDetail::ToText(*v) : "(null)";
    } else if constexpr (std::is_same_v<D, char*>) {
        a.text = v ? std::string(v) : "(null)";
    } else if constexpr (std::is_same_v<D, bool>) {
        a.text = LogDetail::ToText(v);
    } else if constexpr (std::is_enum_v<D>) {
        a.text = LogDetail::ToText(static_cast<long long>(v));
    } else if constexpr (std::is_integral_v<D>) {
        if constexpr (std::is_signed_v<D>) a.text = LogDetail::ToText(static_cast<long long>(v));
        else a.text = LogDetail::ToText(static_cast<unsigned long long>(v));
        a.value = &v;
        a.withFormat = [](const void* p, std::string_view spec) {
            return LogDetail::FormatNumber(static_cast<long double>(*static_cast<const D*>(p)), true, std::is_signed_v<D>, spec);
        };
    } else if constexpr (std::is_floating_point_v<D>) {
        a.text = LogDetail::ToText(static_cast<double>(v));
        a.value = &v;
        a.withFormat = [](const void* p, std::string_view spec) {
            return LogDetail::FormatNumber(static_cast<long double>(*static_cast<const D*>(p)), false, true, spec);
        };
    } else if constexpr (std::is_same_v<D, QString> || std::is_same_v<D, QByteArray> || std::is_same_v<D, std::string>
                         || std::is_same_v<D, std::string_view> || std::is_same_v<D, const char*>) {
        a.text = LogDetail::ToText(v);
    } else if constexpr (std::is_array_v<T>) {
        a.text = LogDetail::ToText(std::string_view(v));
    } else if constexpr (LogDetail::IsList<D>::value) {
        std::string out;
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            out += MakeArg(item).text;
        }
        a.text = std::move(out);
    } else if constexpr (requires { v.has_value(); *v; }) {
        a.text = v.has_value() ? MakeArg(*v).text : std::string("(null)");
    } else {
        a.text = LogDetail::ToText(v);
    }
    return a;
}

} // namespace HDS::Client
