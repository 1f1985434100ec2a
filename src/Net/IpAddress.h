#pragma once
// One IPv4 or IPv6 address: what the program's resolver hands out, and how a
// host written as an address is recognised.

#include <QString>
#include <QStringView>

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace HDS::Client {

class IpAddress {
public:
    // 0.0.0.0
    IpAddress() = default;
    explicit IpAddress(const boost::asio::ip::address& address) : m_address(address) {}
    // An address written in the program or a test; throws std::invalid_argument
    // for text that Parse does not take.
    explicit IpAddress(std::string_view text);

    // 127.0.0.1
    static IpAddress LocalHost();

    // Reads an address the way hosts are written: surrounding white space is
    // ignored; IPv4 in the classic forms (one to four parts, each decimal,
    // octal with a leading 0 or hexadecimal with 0x: "127.1" is 127.0.0.1),
    // IPv6 with an optional "%scope". Nothing for any other text.
    static std::optional<IpAddress> Parse(QStringView text);

    bool IsV4() const { return m_address.is_v4(); }
    bool IsV6() const { return m_address.is_v6(); }
    // 127.0.0.0/8, ::1, and an IPv4 loopback address written as IPv6
    // (::ffff:127.0.0.1).
    bool IsLoopback() const;
    // The IPv4 address (host order), also of an IPv4 address written as IPv6
    // (::ffff:a.b.c.d); nothing for any other IPv6 address.
    std::optional<uint32_t> ToV4() const;
    // Dotted for IPv4, the short hexadecimal form for IPv6.
    QString ToString() const;
    const boost::asio::ip::address& Asio() const { return m_address; }

    bool operator==(const IpAddress& other) const { return m_address == other.m_address; }

private:
    boost::asio::ip::address m_address;
};

} // namespace HDS::Client
