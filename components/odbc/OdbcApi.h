#pragma once

// The ODBC headers, with the Windows types they need on Windows and without
// its min and max macros.
#include "WindowsApi.h"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <tuple>

// A length as an ODBC call takes it (SQLSMALLINT, SQLINTEGER): nothing when
// it does not fit, so that a length is refused rather than wrapped.
template<typename Length, typename Size>
std::optional<Length> OdbcLength(Size size)
{
    if (size < 0 || static_cast<unsigned long long>(size) > static_cast<unsigned long long>(std::numeric_limits<Length>::max()))
        return std::nullopt;
    return static_cast<Length>(size);
}

// The element count of a fixed buffer (a std::array) as an ODBC length,
// checked when compiled.
template<typename Length, typename Array>
constexpr Length OdbcBufferLength()
{
    constexpr std::size_t size = std::tuple_size_v<Array>;
    static_assert(size <= static_cast<std::size_t>(std::numeric_limits<Length>::max()), "the buffer is too long");
    return static_cast<Length>(size);
}
