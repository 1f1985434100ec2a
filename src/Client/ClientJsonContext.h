#pragma once
// The one JSON context of the service API. It knows a fixed set of types: for
// each, a hand-written FromJson (and, for the request bodies, ToJson) next to
// the type, following the rules of ApiJson. Reading parses with the depth and
// size limits; any breach of the rules fails with JsonError and yields
// nothing at all.

#include "Json/ApiJson.h"
#include "Json/JsonWriter.h"

#include <string_view>
#include <typeindex>

namespace HDS::Client {

class ClientJsonContext {
public:
    static constexpr std::string_view ContentType = "application/json; charset=utf-8";

    struct TypeInfo {
        std::string_view name;
    };

    // Created on first use, immutable afterwards; safe to use from any thread.
    static const ClientJsonContext& Default();

    // The metadata of a known type (models by their class, lists by their
    // list type); nothing for any other type.
    const TypeInfo* GetTypeInfo(std::type_index type) const;

    // T is what the caller holds: std::shared_ptr<Model> (null for the
    // literal null), std::optional<Record>, std::optional<List>, ...
    template <class T>
    T Read(std::string_view text) const
    {
        const Json doc = ApiJson::Parse(text);
        return ReadValue<T>(doc);
    }

    template <class T>
    T ReadValue(const Json& doc) const
    {
        T out{};
        FromJson(doc, out);
        return out;
    }

    template <class T>
    std::string Write(const T& value) const
    {
        JsonWriter w;
        ToJson(w, value);
        return w.Take();
    }

    struct Table; // the fixed type table, built once

private:
    ClientJsonContext();
    const Table* m_table;
};

} // namespace HDS::Client
