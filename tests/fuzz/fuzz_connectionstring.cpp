// ODBC connection strings through the reader, the mask and the normal form
// the driver gets. Any text: the mask leaves only harmless keys' values, and
// the normal form holds the same attributes. A password embedded (plain or
// braced) among other attributes: no trace of it is left in the mask, a
// refusal, or a driver message that echoes the string.
#include "FuzzSupport.h"
#include "OdbcConnectionString.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

void CheckAnyText(const QString& text)
{
    // Whatever the text: what the mask leaves is, read again, either a
    // harmless key's value or ***; an attribute without '=' reads *** whole.
    const QString masked = MaskPassword(text);
    for (const auto& b : OdbcConnectionString::Parse(masked)) {
        if (b.hasValue) {
            FUZZ_CHECK(b.value == u"***"_s || OdbcConnectionString::IsHarmlessKey(b.key), "%s masked as %s: %s shown",
                       Shown(text).constData(), Shown(masked).constData(), Shown(b.key).constData());
        } else {
            FUZZ_CHECK(b.key.isEmpty() || b.key == u"***"_s, "%s masked as %s: %s shown", Shown(text).constData(),
                       Shown(masked).constData(), Shown(b.key).constData());
        }
    }
    // What goes to the driver holds the same attributes, keys trimmed.
    QString problem;
    const QString normalized = OdbcConnectionString::Normalized(text, 32767, problem);
    FUZZ_CHECK(problem.isEmpty() != normalized.isEmpty() || (problem.isEmpty() && text.trimmed().remove(u';').trimmed().isEmpty()),
               "%s normalized as %s (%s)", Shown(text).constData(), Shown(normalized).constData(),
               Shown(problem).constData());
    if (problem.isEmpty()) {
        QStringList before, after;
        for (const auto& a : OdbcConnectionString::Parse(text)) {
            if (a.hasValue)
                before << a.key.toCaseFolded() + u'=' + a.value;
        }
        for (const auto& a : OdbcConnectionString::Parse(normalized))
            after << a.key.toCaseFolded() + u'=' + a.value;
        // Values of keys that are not harmless are passed as written; the
        // harmless ones trimmed, which ODBC's reading does too.
        FUZZ_CHECK(before == after, "%s normalized as %s", Shown(text).constData(), Shown(normalized).constData());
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
    // The refusal, against the refusal of the same string with *** for the
    // password: a password that is a word of the message itself ("rive" in
    // "driver") is no leak.
    QString problem, baseline;
    OdbcConnectionString::Normalized(text, 32767, problem);
    OdbcConnectionString::Normalized(elsewhere, 32767, baseline);
    FUZZ_CHECK((!problem.contains(password) || baseline.contains(password))
                   && (!problem.contains(escaped) || baseline.contains(escaped)),
               "password %s in the refusal %s (from %s)", Shown(password).constData(), Shown(problem).constData(),
               Shown(text).constData());
    // A driver that echoes the string, or any part of it.
    const QString echoed = OdbcConnectionString::Scrubbed(text, text);
    FUZZ_CHECK(!echoed.contains(password) && !echoed.contains(escaped), "password %s left in %s (from %s)",
               Shown(password).constData(), Shown(echoed).constData(), Shown(text).constData());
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
