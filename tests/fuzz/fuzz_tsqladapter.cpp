// Any text through the T-SQL tokenizer and adapter: the tokens cover the text
// exactly; string literals, bracketed and quoted names and comments come out
// unchanged and in order; translating the output again changes nothing.
#include "FuzzSupport.h"
#include "TsqlAdapter.h"

#include <QStringList>

using namespace Qt::StringLiterals;
using TsqlAdapter::TokenKind;

namespace {

bool IsDbo(QStringView text)
{
    return text.size() == 5 && text.mid(1, 3).compare(u"dbo"_s, Qt::CaseInsensitive) == 0;
}

// What the adapter must carry through: literals (an N'...' as the '...' it
// becomes), names in brackets or quotes, comments. A [dbo] or "dbo" schema is
// dropped by design and not compared.
QStringList Carried(const QString& sql)
{
    QStringList carried;
    for (const auto& token : TsqlAdapter::Tokenize(sql)) {
        switch (token.kind) {
        case TokenKind::NString:
            carried << token.text.mid(1).toString();
            break;
        case TokenKind::Bracketed:
        case TokenKind::Quoted:
            if (!IsDbo(token.text))
                carried << token.text.toString();
            break;
        case TokenKind::String:
        case TokenKind::Comment:
            carried << token.text.toString();
            break;
        default:
            break;
        }
    }
    return carried;
}

void CheckTokens(const QString& sql)
{
    const auto tokens = TsqlAdapter::Tokenize(sql);
    const QChar* next = sql.constData();
    for (const auto& token : tokens) {
        FUZZ_CHECK(token.text.data() == next && !token.text.isEmpty(), "tokens of %s do not cover it",
                   Shown(sql).constData());
        next += token.text.size();
    }
    FUZZ_CHECK(next == sql.constData() + sql.size(), "tokens of %s stop short", Shown(sql).constData());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = FuzzText(data, size);
    CheckTokens(input);
    const QString once = TsqlAdapter::Translate(input);
    CheckTokens(once);
    const QStringList before = Carried(input);
    const QStringList after = Carried(once);
    FUZZ_CHECK(before == after, "input %s\noutput %s\ncarried %s\nbecame %s", Shown(input).constData(),
               Shown(once).constData(), Shown(before.join(u"\u2022"_s)).constData(),
               Shown(after.join(u"\u2022"_s)).constData());
    const QString twice = TsqlAdapter::Translate(once);
    FUZZ_CHECK(twice == once, "input %s\nonce %s\ntwice %s", Shown(input).constData(), Shown(once).constData(),
               Shown(twice).constData());
    return 0;
}
