// ODBC connection strings through the reader and the password mask. Any text:
// the mask changes only password values, which read back as ***. A password
// embedded (plain or braced) among other attributes: no trace of it is left.
#include "FuzzSupport.h"
#include "OdbcConnectionString.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

void CheckAnyText(const QString& text)
{
    const auto attributes = OdbcConnectionString::Parse(text);
    const QString masked = MaskPassword(text);
    const auto reread = OdbcConnectionString::Parse(masked);
    FUZZ_CHECK(reread.size() == attributes.size(), "%s masked as %s", Shown(text).constData(),
               Shown(masked).constData());
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        const auto& a = attributes[i];
        const auto& b = reread[i];
        const bool password = a.hasValue && OdbcConnectionString::IsPasswordKey(a.key);
        FUZZ_CHECK(a.key == b.key && a.hasValue == b.hasValue && b.value == (password ? u"***"_s : a.value),
                   "%s masked as %s: attribute %lld", Shown(text).constData(), Shown(masked).constData(),
                   qlonglong(i));
    }
}

// A value as written: braced with '}' doubled, or plain when ODBC reads it
// back whole that way.
QString Written(const QString& value, bool braced)
{
    const bool plainReadsBack = !value.contains(u';') && value.trimmed() == value && !value.startsWith(u'{');
    if (braced || !plainReadsBack)
        return u'{' + QString(value).replace(u'}', u"}}"_s) + u'}';
    return value;
}

void CheckEmbedded(FuzzReader& in)
{
    static const QString keys[] = {u"PWD"_s, u"Password"_s, u"pwd"_s, u" PWD "_s, u"pAsSwOrD"_s, u"Pwd"_s};
    const std::uint8_t shape = in.Take<std::uint8_t>();
    const QString key = keys[shape % 6];
    const QString equals = shape & 0x40 ? u" = "_s : u"="_s;
    // '*' is what the mask writes: a password made of it could seem to survive.
    const QString password = in.Text(in.Take<std::uint8_t>() % 64).replace(u'*', u'x');
    const bool braced = shape & 0x80;

    QStringList attributes;
    const int count = in.Take<std::uint8_t>() % 6;
    for (int i = 0; i < count; ++i) {
        QString attributeKey = in.Text(in.Take<std::uint8_t>() % 16).remove(u'=').remove(u';').remove(u'{');
        if (attributeKey.trimmed().isEmpty())
            attributeKey = u"K"_s;
        const QString value = in.Text(in.Take<std::uint8_t>() % 32);
        attributes << attributeKey + u'=' + Written(value, in.Take<std::uint8_t>() & 1);
    }
    const qsizetype at = count ? shape % (count + 1) : 0;
    QStringList withoutIt = attributes;
    attributes.insert(at, key + equals + Written(password, braced));
    withoutIt.insert(at, key + equals + u"***"_s);
    const QString text = attributes.join(u';');

    // Only a password that is long enough and appears nowhere but in its value
    // can be looked for; it might be written '}}'-escaped.
    const QString escaped = QString(password).replace(u'}', u"}}"_s);
    const QString elsewhere = withoutIt.join(u';');
    if (password.size() < 4 || elsewhere.contains(password) || elsewhere.contains(escaped))
        return;
    const QString masked = MaskPassword(text);
    FUZZ_CHECK(!masked.contains(password) && !masked.contains(escaped), "password %s left in %s (from %s)",
               Shown(password).constData(), Shown(masked).constData(), Shown(text).constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] % 2 == 0) {
        CheckAnyText(FuzzText(data + 1, size - 1));
    } else {
        FuzzReader in(data + (size > 0), size - (size > 0));
        CheckEmbedded(in);
    }
    return 0;
}
