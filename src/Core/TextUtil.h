#pragma once

#include <QString>

namespace HDS::Client {

class TextUtil {
public:
    // The service scrambles connection identifiers with a letter rotation of
    // this many places; it is a deployment value and must match the service.
    static constexpr int SecretShift = 7;

    // Undoes the scrambling of a text marked with a leading "@", in place.
    // Unmarked texts, and marked texts of at most 4 characters, stay as they are.
    static void DecodeSecret(QString& text);
};

} // namespace HDS::Client
