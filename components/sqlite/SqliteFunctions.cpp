#include "SqliteFunctions.h"

// Built twice: into the application, against the linked SQLite, and into the
// loadable extension, where every sqlite3_* call goes through the API table
// the loading SQLite hands over.
#ifdef GS_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include "FoldTable.h"

#include <zlib.h>

#include <cstring>

// Plain C++ with no library of its own beyond zlib: the module loads into any
// process that loads SQLite extensions, the sqlite3 shell included.

namespace {

// Decodes one UTF-8 sequence at `text[*at]`; an invalid byte reads as U+FFFD
// and only that byte is taken.
char32_t NextCodePoint(const unsigned char* text, int size, int* at)
{
    const unsigned char lead = text[*at];
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        ++*at;
        return 0xFFFD;
    }
    if (*at + length > size) {
        ++*at;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = text[*at + i];
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return 0xFFFD;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++*at;
        return 0xFFFD;
    }
    *at += length;
    return c;
}

const FoldEntry* FindFold(char32_t c)
{
    int low = 0;
    int high = int(sizeof FoldEntries / sizeof FoldEntries[0]) - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (FoldEntries[middle].codePoint == c)
            return &FoldEntries[middle];
        if (FoldEntries[middle].codePoint < c)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

constexpr char32_t HangulFirst = 0xAC00;
constexpr char32_t HangulCount = 11172;

// Appends the key of `c` at `key[*size]` when `key` is given, and counts its
// units either way.
void AppendKey(char32_t c, char16_t* key, sqlite3_int64* size)
{
    char16_t units[FoldLongestKey > 3 ? FoldLongestKey : 3];
    int count = 0;
    if (c >= HangulFirst && c < HangulFirst + HangulCount) {
        // A Hangul syllable decomposes by rule into its jamo, keys of their own.
        const char32_t index = c - HangulFirst;
        units[count++] = char16_t(0x1100 + index / 588);
        units[count++] = char16_t(0x1161 + (index % 588) / 28);
        if (index % 28 != 0)
            units[count++] = char16_t(0x11A7 + index % 28);
    } else if (const FoldEntry* fold = FindFold(c)) {
        for (int i = 0; i < fold->size; ++i)
            units[count++] = FoldUnits[fold->first + i];
    } else if (c >= 0x10000) {
        units[count++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
        units[count++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units[count++] = char16_t(c);
    }
    if (key) {
        for (int i = 0; i < count; ++i)
            key[*size + i] = units[i];
    }
    *size += count;
}

char AsciiLower(unsigned char c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// Both keys in one buffer from sqlite3_malloc64, compared in UTF-16 order.
// 2 when there is no memory for them.
int CompareKeys(const unsigned char* a, int size1, const unsigned char* b, int size2)
{
    sqlite3_int64 length1 = CollationKey(reinterpret_cast<const char*>(a), size1, nullptr);
    sqlite3_int64 length2 = CollationKey(reinterpret_cast<const char*>(b), size2, nullptr);
    auto* keys = static_cast<char16_t*>(
        sqlite3_malloc64(static_cast<sqlite3_uint64>(length1 + length2 + 1) * sizeof(char16_t)));
    if (!keys)
        return 2;
    CollationKey(reinterpret_cast<const char*>(a), size1, keys);
    CollationKey(reinterpret_cast<const char*>(b), size2, keys + length1);
    const char16_t* key1 = keys;
    const char16_t* key2 = keys + length1;
    int result = 0;
    for (sqlite3_int64 i = 0; i < length1 && i < length2 && result == 0; ++i)
        result = key1[i] == key2[i] ? 0 : (key1[i] < key2[i] ? -1 : 1);
    if (result == 0 && length1 != length2)
        result = length1 < length2 ? -1 : 1;
    sqlite3_free(keys);
    return result;
}

int CompareCiAi(void*, int size1, const void* data1, int size2, const void* data2)
{
    const auto* a = static_cast<const unsigned char*>(data1);
    const auto* b = static_cast<const unsigned char*>(data2);
    // Pure ASCII folds to its lower case, so most comparisons need no
    // allocation. The order matches the folded keys' UTF-16 order either way.
    bool ascii = true;
    int result = 0;
    const int common = size1 < size2 ? size1 : size2;
    for (int i = 0; i < common; ++i) {
        if ((a[i] | b[i]) >= 0x80) {
            ascii = false;
            break;
        }
        if (result == 0)
            result = AsciiLower(a[i]) - AsciiLower(b[i]);
    }
    if (ascii) {
        const unsigned char* rest = size1 > size2 ? a : b;
        for (int i = common; i < (size1 > size2 ? size1 : size2); ++i) {
            if (rest[i] >= 0x80) {
                ascii = false;
                break;
            }
        }
    }
    if (ascii) {
        if (result != 0)
            return result < 0 ? -1 : 1;
        return size1 == size2 ? 0 : (size1 < size2 ? -1 : 1);
    }
    const int order = CompareKeys(a, size1, b, size2);
    if (order != 2)
        return order;
    // No memory for the keys: the bytes decide, which is at least an order.
    const int bytes = std::memcmp(a, b, static_cast<size_t>(common));
    if (bytes != 0)
        return bytes < 0 ? -1 : 1;
    return size1 == size2 ? 0 : (size1 < size2 ? -1 : 1);
}

// Largest inflated text handed back; SQLite's own length limit applies too.
constexpr sqlite3_int64 MaxInflatedSize = sqlite3_int64(1) << 30;

enum class InflateResult { Ok, NotCompressed, TooBig, NoMemory };

// Inflates `input` into a buffer from sqlite3_malloc64, owned by the caller on
// success. windowBits 15 + 32 reads zlib and gzip; -15 reads raw deflate.
InflateResult Inflate(const unsigned char* input, sqlite3_int64 size, int windowBits, sqlite3_int64 limit,
                      unsigned char** output, sqlite3_int64* outputSize)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return InflateResult::NoMemory;

    sqlite3_int64 capacity = size * 4 < 4096 ? 4096 : size * 4;
    if (capacity > limit + 1)
        capacity = limit + 1;
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(capacity)));
    if (!buffer) {
        inflateEnd(&stream);
        return InflateResult::NoMemory;
    }

    // zlib counts in uInt; feed and drain in chunks that fit.
    constexpr sqlite3_int64 Chunk = 1 << 30;
    sqlite3_int64 consumed = 0;
    sqlite3_int64 produced = 0;
    InflateResult result = InflateResult::NotCompressed;
    for (;;) {
        if (produced == capacity) {
            if (capacity > limit) {
                result = InflateResult::TooBig;
                break;
            }
            sqlite3_int64 grown = capacity * 2;
            if (grown > limit + 1)
                grown = limit + 1;
            auto* bigger = static_cast<unsigned char*>(sqlite3_realloc64(buffer, static_cast<sqlite3_uint64>(grown)));
            if (!bigger) {
                result = InflateResult::NoMemory;
                break;
            }
            buffer = bigger;
            capacity = grown;
        }
        const sqlite3_int64 in = size - consumed < Chunk ? size - consumed : Chunk;
        const sqlite3_int64 out = capacity - produced < Chunk ? capacity - produced : Chunk;
        stream.next_in = const_cast<Bytef*>(input + consumed);
        stream.avail_in = static_cast<uInt>(in);
        stream.next_out = buffer + produced;
        stream.avail_out = static_cast<uInt>(out);
        const int rc = inflate(&stream, Z_NO_FLUSH);
        consumed += in - stream.avail_in;
        produced += out - stream.avail_out;
        if (rc == Z_STREAM_END) {
            result = produced > limit ? InflateResult::TooBig : InflateResult::Ok;
            break;
        }
        if (rc == Z_MEM_ERROR) {
            result = InflateResult::NoMemory;
            break;
        }
        // Z_BUF_ERROR with input left means only that the output is full.
        const bool progress = rc == Z_OK || (rc == Z_BUF_ERROR && stream.avail_out == 0);
        if (!progress || (consumed == size && stream.avail_out != 0))
            break; // corrupt, or truncated: input gone before the stream ended
    }
    inflateEnd(&stream);
    if (result != InflateResult::Ok) {
        sqlite3_free(buffer);
        return result;
    }
    *output = buffer;
    *outputSize = produced;
    return InflateResult::Ok;
}

// BinaryDecompress(blob): the text stored compressed, e.g. an NF-e XML.
void BinaryDecompress(sqlite3_context* context, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* input = static_cast<const unsigned char*>(sqlite3_value_blob(argv[0]));
    const sqlite3_int64 size = sqlite3_value_bytes(argv[0]);
    sqlite3_int64 limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    if (limit > MaxInflatedSize)
        limit = MaxInflatedSize;

    unsigned char* text = nullptr;
    sqlite3_int64 textSize = 0;
    InflateResult result = InflateResult::NotCompressed;
    if (size > 0) {
        result = Inflate(input, size, 15 + 32, limit, &text, &textSize);
        if (result == InflateResult::NotCompressed)
            result = Inflate(input, size, -15, limit, &text, &textSize);
    }
    switch (result) {
    case InflateResult::Ok:
        sqlite3_result_text64(context, reinterpret_cast<const char*>(text), static_cast<sqlite3_uint64>(textSize),
                              sqlite3_free, SQLITE_UTF8);
        break;
    case InflateResult::NotCompressed:
        sqlite3_result_error(context, "BinaryDecompress: the value is not valid zlib, gzip or deflate data",
                             -1);
        break;
    case InflateResult::TooBig:
        sqlite3_result_error_toobig(context);
        break;
    case InflateResult::NoMemory:
        sqlite3_result_error_nomem(context);
        break;
    }
}

} // namespace

long long CollationKey(const char* text, int size, char16_t* key)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    sqlite3_int64 length = 0;
    int at = 0;
    while (at < size)
        AppendKey(NextCodePoint(bytes, size, &at), key, &length);
    return length;
}

int RegisterSqliteFunctions(sqlite3* db)
{
    int rc = sqlite3_create_collation_v2(db, "SQL_Latin1_General_CP1253_CI_AI", SQLITE_UTF8, nullptr, CompareCiAi,
                                         nullptr);
    if (rc != SQLITE_OK)
        return rc;
    int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
#ifdef SQLITE_INNOCUOUS
    flags |= SQLITE_INNOCUOUS; // no side effects: usable from views and indexes under trusted_schema=OFF
#endif
    rc = sqlite3_create_function_v2(db, "BinaryDecompress", 1, flags, nullptr, BinaryDecompress, nullptr, nullptr,
                                    nullptr);
    return rc;
}
