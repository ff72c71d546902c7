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

#include <QString>

#include <zlib.h>

#include <cstring>

namespace {

// Case- and accent-insensitive key: decomposed, combining marks dropped,
// case folded. "VISA CRÉDITO" and "visa credito" give the same key.
QString FoldedKey(const char* text, int size)
{
    const QString decomposed = QString::fromUtf8(text, size).normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            key += c;
    }
    return key.toCaseFolded();
}

char AsciiLower(unsigned char c)
{
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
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
    const int order = FoldedKey(static_cast<const char*>(data1), size1)
                          .compare(FoldedKey(static_cast<const char*>(data2), size2));
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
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
