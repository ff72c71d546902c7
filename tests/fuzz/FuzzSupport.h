#pragma once

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Text from fuzz input: UTF-8, except that 0xFF followed by two bytes is one
// raw UTF-16 code unit, so that lone surrogates and NUL can appear too.
inline QString FuzzText(const std::uint8_t* data, std::size_t size)
{
    QString text;
    std::size_t chunk = 0;
    for (std::size_t i = 0; i < size;) {
        if (data[i] == 0xFF && i + 2 < size) {
            text += QString::fromUtf8(reinterpret_cast<const char*>(data + chunk), qsizetype(i - chunk));
            text += QChar(char16_t((data[i + 1] << 8) | data[i + 2]));
            i += 3;
            chunk = i;
        } else {
            ++i;
        }
    }
    text += QString::fromUtf8(reinterpret_cast<const char*>(data + chunk), qsizetype(size - chunk));
    return text;
}

// A text shown unambiguously in a failure report: non-ASCII and control code
// units as \uXXXX.
inline QByteArray Shown(const QString& text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F && u != u'\\' && u != u'"')
            out += char(u);
        else
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0')).toLatin1();
    }
    return out + '"';
}

// A violated property: reported, then the run stops with the input saved.
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "\nPROPERTY VIOLATED (%s:%d): %s\n", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Reads fixed-size values from the fuzz input, zeros once it runs out.
class FuzzReader
{
public:
    FuzzReader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    template<typename T>
    T Take()
    {
        T value{};
        const std::size_t n = m_pos < m_size ? std::min(sizeof(T), m_size - m_pos) : 0;
        std::memcpy(&value, m_data + m_pos, n);
        m_pos += n;
        return value;
    }

    // Up to `length` bytes, as FuzzText.
    QString Text(std::size_t length)
    {
        const std::size_t n = m_pos < m_size ? std::min(length, m_size - m_pos) : 0;
        const QString text = FuzzText(m_data + m_pos, n);
        m_pos += n;
        return text;
    }

    QString Rest() { return Text(m_size); }
    std::size_t Left() const { return m_pos < m_size ? m_size - m_pos : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
