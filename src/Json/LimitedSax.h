#pragma once
// Parses outside JSON text into a document like nlohmann's own DOM builder,
// but refuses nesting beyond a limit while parsing, so that hostile text
// cannot exhaust the stack. One template for both document kinds: the API's
// replies (nlohmann::json) and the update manifest, which keeps its members
// in order (nlohmann::ordered_json).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace HDS::Client {

template <class BasicJson>
class LimitedSax {
public:
    LimitedSax(BasicJson& root, int maxDepth) : m_dom(root, false), m_maxDepth(maxDepth) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(typename BasicJson::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(typename BasicJson::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(typename BasicJson::number_float_t v, const typename BasicJson::string_t& s)
    {
        return m_dom.number_float(v, s);
    }
    bool string(typename BasicJson::string_t& v) { return m_dom.string(v); }
    bool binary(typename BasicJson::binary_t& v) { return m_dom.binary(v); }
    bool key(typename BasicJson::string_t& v) { return m_dom.key(v); }
    bool start_object(std::size_t n) { return Enter() && m_dom.start_object(n); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return Enter() && m_dom.start_array(n); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e)
    {
        m_error = e.what();
        return false;
    }

    bool tooDeep() const { return m_tooDeep; }
    const std::string& error() const { return m_error; }

    // Strict JSON (no comments, no trailing commas) into `root`. False when
    // the text is malformed or too deep; then tooDeep() and error() say why.
    static bool Parse(std::string_view text, BasicJson& root, int maxDepth, bool& tooDeep, std::string& error)
    {
        LimitedSax sax(root, maxDepth);
        const bool ok =
            BasicJson::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
        tooDeep = sax.tooDeep();
        error = sax.error();
        return ok && !tooDeep;
    }

private:
    bool Enter()
    {
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<BasicJson> m_dom;
    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
    std::string m_error;
};

} // namespace HDS::Client
