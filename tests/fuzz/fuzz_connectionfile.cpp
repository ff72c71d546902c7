// The settings file reader (database-session.ini) on any bytes, and on files
// built around a connection with a password in it. A file is either refused
// with a message that names it, or read into values the file holds; no
// password leaves the reader in a message.
#include "ComponentError.h"
#include "ConnectionFile.h"
#include "FuzzSupport.h"

#include <QStringEncoder>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

const QString Path = u"database-session.ini"_s;

// Read, or the refusal's message; a refusal must name the file.
bool Read(const QByteArray& bytes, SessionSettings& settings, QString& message)
{
    try {
        settings = ConnectionFile::Parse(Path, bytes);
        return true;
    } catch (const ComponentError& error) {
        message = error.Message();
        FUZZ_CHECK(message.startsWith(u"Arquivo de configuração "_s + Path), "a refusal that does not name the file: %s",
                   Shown(message).constData());
        return false;
    }
}

void CheckAnyBytes(const QByteArray& bytes)
{
    SessionSettings settings;
    QString message;
    if (!Read(bytes, settings, message))
        return;
    // What was read is in the file: the connection as written (a doubled
    // backslash read as one), the timeouts in range and set only by their key.
    const QString text = ConnectionFile::Decode(Path, bytes);
    FUZZ_CHECK(!settings.connection.isEmpty(), "no connection read from %s", Shown(text).constData());
    FUZZ_CHECK(QString(text).remove(u'\\').contains(QString(settings.connection).remove(u'\\')),
               "connection %s is not in %s", Shown(settings.connection).constData(), Shown(text).constData());
    const SessionTimeouts& t = settings.timeouts;
    FUZZ_CHECK(t.login >= 1 && t.login <= SessionTimeouts::Longest && t.query >= 1
                   && t.query <= SessionTimeouts::Longest,
               "timeouts %d, %d from %s", t.login, t.query, Shown(text).constData());
    FUZZ_CHECK(t.loginSource != TimeoutSource::File || text.contains(u"login-timeout"_s),
               "login timeout from nowhere in %s", Shown(text).constData());
    FUZZ_CHECK(t.querySource != TimeoutSource::File || text.contains(u"query-timeout"_s),
               "query timeout from nowhere in %s", Shown(text).constData());
    FUZZ_CHECK(t.loginSource != TimeoutSource::Default || t.login == SessionTimeouts().login,
               "login timeout %d by default in %s", t.login, Shown(text).constData());
}

// A file with a connection whose password appears nowhere else, among
// lines of fuzz text: whatever is wrong with the file, the message does not
// hold the password.
void CheckPasswordNotEchoed(FuzzReader& in)
{
    const std::uint8_t shape = in.Take<std::uint8_t>();
    QString password = in.Text(4 + in.Take<std::uint8_t>() % 28);
    password.remove(u'\n').remove(u'\r').remove(u'*');
    if (password.trimmed().size() < 4)
        return;

    static const char* const quotes[] = {"\"", "", "\u201C", "\""};
    const QString open = QString::fromUtf8(quotes[shape % 4]);
    const QString close = shape & 0x10 ? QString() : (shape % 4 == 2 ? u"\u201D"_s : open);
    QStringList lines;
    const int before = in.Take<std::uint8_t>() % 4;
    for (int i = 0; i < before + 3; ++i) {
        if (i == before)
            lines << (shape & 0x40 ? u"[Loja]"_s : u"[General]"_s);
        else if (i == before + 1)
            lines << QString(); // the connection's line
        else
            lines << in.Text(in.Take<std::uint8_t>() % 24);
    }
    const std::uint8_t encoding = in.Take<std::uint8_t>() % 3;
    const std::uint8_t damage = in.Take<std::uint8_t>();
    const char damaged = char(in.Take<std::uint8_t>());
    // The file with this password in its connection.
    const auto file = [&](const QString& secret, QString& text) {
        const QString connection = u"odbc:Driver=FreeTDS;Server=s;UID=u;PWD="_s + secret
                                   + (shape & 0x20 ? u";Database=R"_s : QString());
        QStringList withIt = lines;
        withIt[before + 1] = u"connection="_s + open + connection + close;
        text = withIt.join(shape & 0x80 ? u"\r\n"_s : u"\n"_s);
        QByteArray bytes;
        switch (encoding) {
        case 0: bytes = text.toUtf8(); break;
        case 1: bytes = QStringEncoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text); break;
        default: bytes = QStringEncoder(QStringConverter::Utf16BE, QStringEncoder::Flag::WriteBom).encode(text); break;
        }
        // A byte flipped: a damaged file.
        if (damage & 1 && !bytes.isEmpty())
            bytes[damage % bytes.size()] = damaged;
        return bytes;
    };
    QString text, baselineText;
    const QByteArray bytes = file(password, text);
    if (text.count(password) != 1)
        return;
    SessionSettings settings;
    QString message;
    if (Read(bytes, settings, message))
        return;
    // The same file with another password, each character as long as the
    // original's in every encoding, so that a damaged byte falls at the same
    // place in both files: a password that is a word of the message itself
    // is no leak.
    QString other = password;
    for (QChar& c : other) {
        const char16_t u = c.unicode();
        if (c.isSurrogate())
            continue;
        if (u < 0x80)
            c = u == u'x' ? u'y' : u'x';
        else if (u < 0x800)
            c = u == u'\u00A7' ? u'\u00B6' : u'\u00A7';
        else
            c = u == u'\u2606' ? u'\u2605' : u'\u2606';
    }
    QString baseline;
    Read(file(other, baselineText), settings, baseline);
    FUZZ_CHECK(!message.contains(password) || baseline.contains(password), "password %s in %s (from %s)",
               Shown(password).constData(), Shown(message).constData(), Shown(text).constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] % 2 == 0) {
        CheckAnyBytes(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    } else {
        FuzzReader in(data + (size > 0), size - (size > 0));
        CheckPasswordNotEchoed(in);
    }
    return 0;
}
