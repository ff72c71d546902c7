#include "TsqlAdapter.h"

#include <QVarLengthArray>

#include <array>

using namespace Qt::StringLiterals;

namespace TsqlAdapter {

namespace {

// Classes of the ASCII characters, by table: every query goes through here
// character by character.
enum : unsigned char { ClassWordStart = 1, ClassWordPart = 2 };

constexpr auto AsciiClasses = [] {
    std::array<unsigned char, 128> classes{};
    for (char16_t u = 0; u < 128; ++u) {
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        const bool digit = u >= u'0' && u <= u'9';
        if (letter || u == u'_' || u == u'@' || u == u'#')
            classes[u] |= ClassWordStart;
        if (letter || digit || u == u'_' || u == u'@' || u == u'#' || u == u'$')
            classes[u] |= ClassWordPart;
    }
    return classes;
}();

Q_ALWAYS_INLINE bool IsWordStart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return AsciiClasses[u] & ClassWordStart;
    // Non-BMP letters arrive as surrogate pairs; keep them inside the word.
    return c.isLetter() || c.isSurrogate();
}

Q_ALWAYS_INLINE bool IsWordPart(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return AsciiClasses[u] & ClassWordPart;
    // Marks too, so a name written in decomposed form stays one word.
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

bool IsDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Index just past a literal or identifier opened at `from` - 1 and closed by
// `close`, where a doubled `close` is an escaped one.
qsizetype SkipDelimited(const QChar* s, qsizetype n, qsizetype from, char16_t close)
{
    qsizetype j = from;
    while (j < n) {
        if (s[j].unicode() == close) {
            if (j + 1 < n && s[j + 1].unicode() == close) {
                j += 2;
                continue;
            }
            return j + 1;
        }
        ++j;
    }
    return n;
}

// Whether a literal or identifier whose text starts with its opening
// delimiter at `from` - 1 has its closing one.
bool IsClosed(QStringView text, qsizetype from, char16_t close)
{
    const qsizetype n = text.size();
    qsizetype j = from;
    while (j < n) {
        if (text[j].unicode() == close) {
            if (j + 1 < n && text[j + 1].unicode() == close) {
                j += 2;
                continue;
            }
            return true;
        }
        ++j;
    }
    return false;
}

template<typename Tokens>
void TokenizeInto(QStringView sql, Tokens& tokens)
{
    const QChar* s = sql.data();
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const char16_t next = i + 1 < n ? s[i + 1].unicode() : u'\0';
        qsizetype j = i + 1;
        TokenKind kind;
        const char16_t u = c.unicode();
        // Words first: most tokens are, and no other kind starts with a word
        // character but N'...'.
        if (u < 0x80 && (AsciiClasses[u] & ClassWordStart) && !(next == u'\'' && (u == u'N' || u == u'n'))) {
            kind = TokenKind::Word;
            while (j < n && IsWordPart(s[j]))
                ++j;
        } else if (u == u' ' && (j == n || !s[j].isSpace())) {
            kind = TokenKind::Whitespace; // the usual single space
        } else if (c.isSpace()) {
            kind = TokenKind::Whitespace;
            while (j < n && s[j].isSpace())
                ++j;
        } else if (c == u'-' && next == u'-') {
            // The line break is left to the following whitespace token.
            kind = TokenKind::Comment;
            while (j < n && s[j] != u'\n')
                ++j;
        } else if (c == u'/' && next == u'*') {
            kind = TokenKind::Comment;
            j = i + 2;
            while (j < n && !(s[j] == u'*' && j + 1 < n && s[j + 1] == u'/'))
                ++j;
            j = j < n ? j + 2 : n;
        } else if (c == u'\'') {
            kind = TokenKind::String;
            j = SkipDelimited(s, n, i + 1, u'\'');
        } else if ((c == u'N' || c == u'n') && next == u'\'') {
            kind = TokenKind::NString;
            j = SkipDelimited(s, n, i + 2, u'\'');
        } else if (c == u'[') {
            kind = TokenKind::Bracketed;
            j = SkipDelimited(s, n, i + 1, u']');
        } else if (c == u'"') {
            kind = TokenKind::Quoted;
            j = SkipDelimited(s, n, i + 1, u'"');
        } else if (IsDigit(c)) {
            kind = TokenKind::Number;
            if (c == u'0' && (next == u'x' || next == u'X')) {
                // 0x... binary constant.
                j = i + 2;
                while (j < n && s[j].isLetterOrNumber() && s[j].unicode() < 0x80)
                    ++j;
            } else {
                while (j < n && IsDigit(s[j]))
                    ++j;
                if (j + 1 < n && s[j] == u'.' && IsDigit(s[j + 1])) {
                    j += 2;
                    while (j < n && IsDigit(s[j]))
                        ++j;
                } else if (j < n && s[j] == u'.') {
                    ++j; // "1." is a number too
                }
                if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                    qsizetype k = j + 1;
                    if (k < n && (s[k] == u'+' || s[k] == u'-'))
                        ++k;
                    if (k < n && IsDigit(s[k])) {
                        j = k;
                        while (j < n && IsDigit(s[j]))
                            ++j;
                    }
                }
            }
        } else if (IsWordStart(c)) {
            kind = TokenKind::Word;
            while (j < n && IsWordPart(s[j]))
                ++j;
        } else {
            kind = TokenKind::Punct;
        }
        tokens.append(Token{kind, QStringView(s + i, j - i)});
        i = j;
    }
}

// `keyword` is ASCII capitals: an ASCII letter matches itself or its lower
// case and nothing else. Past ASCII, Unicode case folding decides (U+017F, the
// long s, folds to s), as it always has.
Q_ALWAYS_INLINE bool IsKeyword(QStringView text, QStringView keyword)
{
    if (text.size() != keyword.size())
        return false;
    for (qsizetype i = 0; i < keyword.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x80)
            return text.compare(keyword, Qt::CaseInsensitive) == 0;
        if ((u & ~char16_t(0x20)) != keyword[i].unicode())
            return false;
    }
    return true;
}

// A literal's length is known here; QStringView of a char16_t array would
// search it for the terminator on every call.
template<qsizetype N>
Q_ALWAYS_INLINE bool IsKeyword(QStringView text, const char16_t (&keyword)[N])
{
    return text.size() == N - 1 && IsKeyword(text, QStringView(keyword, N - 1));
}

template<qsizetype N>
Q_ALWAYS_INLINE bool IsKeyword(const Token& token, const char16_t (&keyword)[N])
{
    return token.kind == TokenKind::Word && IsKeyword(token.text, keyword);
}

bool IsPunct(const Token& token, char16_t c)
{
    return token.kind == TokenKind::Punct && token.text.front().unicode() == c;
}

bool IsTrivia(const Token& token)
{
    return token.kind == TokenKind::Whitespace || token.kind == TokenKind::Comment;
}

bool IsName(const Token& token)
{
    return token.kind == TokenKind::Word || token.kind == TokenKind::Bracketed || token.kind == TokenKind::Quoted;
}

// Tokens that would run into a word written right before them.
bool NeedsSeparator(const Token& token)
{
    return token.kind != TokenKind::Whitespace && token.kind != TokenKind::Comment && token.kind != TokenKind::Punct;
}

bool IsLineComment(const Token& token)
{
    return token.kind == TokenKind::Comment && token.text.startsWith(u"--");
}

bool IsDboSchema(const Token& token)
{
    // Asked of every significant token: most are not three or five long.
    if (token.text.size() != 3 && token.text.size() != 5)
        return false;
    switch (token.kind) {
    case TokenKind::Word:
        return IsKeyword(token, u"DBO");
    case TokenKind::Bracketed:
    case TokenKind::Quoted:
        return token.text.size() == 5 && IsKeyword(token.text.mid(1, 3), u"DBO")
               && token.text.back() == (token.kind == TokenKind::Bracketed ? u']' : u'"');
    default:
        return false;
    }
}

// Table hints that mean nothing to SQLite; a WITH (...) list made only of
// these is dropped.
bool IsTableHint(const Token& token)
{
    static constexpr QStringView hints[] = {
        u"NOLOCK",        u"READUNCOMMITTED", u"READCOMMITTED", u"REPEATABLEREAD", u"SERIALIZABLE", u"HOLDLOCK",
        u"UPDLOCK",       u"XLOCK",           u"ROWLOCK",       u"PAGLOCK",        u"TABLOCK",      u"TABLOCKX",
        u"READPAST",      u"NOWAIT",          u"INDEX",         u"FORCESEEK",      u"FORCESCAN",
    };
    if (token.kind != TokenKind::Word)
        return false;
    for (QStringView hint : hints) {
        if (IsKeyword(token.text, hint))
            return true;
    }
    return false;
}

class Translator
{
public:
    explicit Translator(const QString& tsql)
        : m_tsql(tsql)
    {
        TokenizeInto(tsql, m_tokens);
    }

    QString Run()
    {
        const qsizetype n = m_tokens.size();
        bool afterSelect = false; // SELECT [DISTINCT | ALL] seen, TOP may follow
        for (qsizetype i = 0; i < n; ++i) {
            const Token& t = m_tokens[i];
            switch (t.kind) {
            case TokenKind::Whitespace:
                // The line break that ends a -- comment is never dropped with
                // a TOP or a hint list after it: what follows would join the
                // comment.
                m_spaceStart = i > 0 && IsLineComment(m_tokens[i - 1]) ? -1 : OutSize();
                Append(t.text);
                continue;
            case TokenKind::Comment:
                m_spaceStart = -1;
                Append(t.text);
                continue;
            case TokenKind::NString:
                // 'a'N'b' must not become 'a''b', one literal with a quote in it.
                if (LastOut() == u'\'')
                    Insert(u" "_s);
                EmitSignificant(t.text.mid(1));
                afterSelect = false;
                continue;
            case TokenKind::Punct:
                Punct(t);
                EmitSignificant(t.text);
                afterSelect = false;
                continue;
            case TokenKind::Word:
                if (afterSelect && IsKeyword(t, u"TOP")) {
                    // A TOP right after a dropped one goes too, or it would
                    // only be dropped by a second translation.
                    if (const qsizetype end = Top(i); end > i) {
                        i = Drop(end);
                        continue;
                    }
                    afterSelect = false;
                } else if (IsKeyword(t, u"WITH")) {
                    if (const qsizetype end = Hints(i); end > i) {
                        i = Drop(end);
                        continue;
                    }
                }
                break;
            default:
                break;
            }
            if (IsDboSchema(t) && i + 2 < n && IsPunct(m_tokens[i + 1], u'.') && IsName(m_tokens[i + 2])) {
                // "a"dbo."b" must not become "a""b", nor 1dbo.e5 the number 1e5.
                const QChar last = LastOut();
                const Token& name = m_tokens[i + 2];
                if ((last == u'"' && name.kind == TokenKind::Quoted)
                    || (IsWordPart(last) && name.kind == TokenKind::Word))
                    Insert(u" "_s);
                ++i; // the name itself is emitted on the next round
                continue;
            }
            if (IsKeyword(t, u"SELECT"))
                afterSelect = true;
            else if (!(afterSelect && (IsKeyword(t, u"DISTINCT") || IsKeyword(t, u"ALL"))))
                afterSelect = false;
            EmitSignificant(t.text);
        }
        // After an unterminated literal or name, which runs to the end, a
        // LIMIT would land inside it. Such text is rejected by SQLite anyway.
        if (EndsOpen())
            m_limits.clear();
        CloseLimits(0);
        // Nothing changed: the text itself, shared rather than copied.
        if (m_out.isEmpty() && m_runStart == m_tsql.constData() && m_runEnd == m_tsql.constData() + m_tsql.size())
            return m_tsql;
        Materialize();
        return std::move(m_out);
    }

private:
    struct PendingLimit {
        int depth;
        QStringView count;
    };

    // Output is the input with pieces left out and a few inserted, so text is
    // kept as a run of the input, [m_runStart, m_runEnd), pending after m_out,
    // and copied once when the run breaks: one append per run, not per token.
    void Append(QStringView text)
    {
        if (text.data() != m_runEnd) {
            Flush();
            m_runStart = text.data();
        }
        m_runEnd = text.data() + text.size();
    }

    void Flush()
    {
        if (m_runEnd != m_runStart) {
            if (m_out.isEmpty())
                m_out.reserve(m_tsql.size() + 16);
            m_out.append(m_runStart, m_runEnd - m_runStart);
        }
        m_runStart = m_runEnd;
    }

    // m_out made whole, before it is edited in place.
    void Materialize()
    {
        Flush();
        m_runStart = m_runEnd = nullptr;
    }

    qsizetype OutSize() const { return m_out.size() + (m_runEnd - m_runStart); }

    QChar LastOut() const
    {
        if (m_runEnd != m_runStart)
            return m_runEnd[-1];
        return m_out.isEmpty() ? QChar() : m_out.back();
    }

    // Text of the adapter's own, not from the input.
    void Insert(const QString& text)
    {
        Materialize();
        m_out += text;
    }

    void EmitSignificant(QStringView text)
    {
        Append(text);
        m_significantEnd = OutSize();
        m_spaceStart = -1;
    }

    void Punct(const Token& t)
    {
        switch (t.text.front().unicode()) {
        case u'(':
            ++m_depth;
            break;
        case u')':
            // Closes the sub-select at this level: its LIMIT goes just inside.
            CloseLimits(m_depth);
            if (m_depth > 0)
                --m_depth;
            break;
        case u';':
            if (m_depth == 0)
                CloseLimits(0);
            break;
        default:
            break;
        }
    }

    // Writes " LIMIT n" for every pending TOP at `depth` or deeper, right after
    // the last significant token, so a trailing comment can't swallow it.
    void CloseLimits(int depth)
    {
        while (!m_limits.isEmpty() && m_limits.last().depth >= depth) {
            Materialize();
            QString clause = u" LIMIT "_s;
            clause += m_limits.last().count;
            m_limits.removeLast();
            m_out.insert(m_significantEnd, clause);
            m_significantEnd += clause.size();
        }
    }

    bool EndsOpen() const
    {
        qsizetype i = m_tokens.size();
        while (i > 0 && IsTrivia(m_tokens[i - 1]))
            --i;
        if (i == 0)
            return false;
        const Token& t = m_tokens[i - 1];
        switch (t.kind) {
        case TokenKind::String:
            return !IsClosed(t.text, 1, u'\'');
        case TokenKind::NString:
            return !IsClosed(t.text, 2, u'\'');
        case TokenKind::Bracketed:
            return !IsClosed(t.text, 1, u']');
        case TokenKind::Quoted:
            return !IsClosed(t.text, 1, u'"');
        default:
            return false;
        }
    }

    // The next token that is not whitespace. Constructs the adapter drops
    // are read with this: one with a comment inside is kept, comment and all.
    qsizetype NextSolid(qsizetype i) const
    {
        while (i < m_tokens.size() && m_tokens[i].kind == TokenKind::Whitespace)
            ++i;
        return i;
    }

    qsizetype NextSignificant(qsizetype i) const
    {
        while (i < m_tokens.size() && IsTrivia(m_tokens[i]))
            ++i;
        return i;
    }

    bool IsAt(qsizetype i, char16_t punct) const
    {
        return i < m_tokens.size() && IsPunct(m_tokens[i], punct);
    }

    // TOP n / TOP (n) at `i`: records the pending LIMIT and returns the index
    // of its last token, or `i` if it isn't one SQLite's LIMIT can express.
    qsizetype Top(qsizetype i)
    {
        const auto isCount = [this](qsizetype k) {
            if (k >= m_tokens.size())
                return false;
            const Token& t = m_tokens[k];
            return t.kind == TokenKind::Number || (t.kind == TokenKind::Word && t.text.front() == u'@');
        };
        qsizetype j = NextSolid(i + 1);
        qsizetype countAt;
        if (IsAt(j, u'(')) {
            countAt = NextSolid(j + 1);
            if (!isCount(countAt))
                return i;
            j = NextSolid(countAt + 1);
            if (!IsAt(j, u')'))
                return i;
        } else if (isCount(j)) {
            countAt = j;
        } else {
            return i;
        }
        // PERCENT and WITH TIES have no LIMIT equivalent; left for SQLite to reject.
        const qsizetype after = NextSignificant(j + 1);
        if (after < m_tokens.size()) {
            if (IsKeyword(m_tokens[after], u"PERCENT"))
                return i;
            if (IsKeyword(m_tokens[after], u"WITH")) {
                const qsizetype ties = NextSignificant(after + 1);
                if (ties < m_tokens.size() && IsKeyword(m_tokens[ties], u"TIES"))
                    return i;
            }
        }
        if (!m_limits.isEmpty() && m_limits.last().depth == m_depth)
            m_limits.removeLast(); // a later SELECT at the same level (UNION)
        m_limits.append(PendingLimit{m_depth, m_tokens[countAt].text});
        return j;
    }

    // WITH (hint, ...) at `i`: returns the index of the closing parenthesis, or
    // `i` if it isn't a list of table hints.
    qsizetype Hints(qsizetype i) const
    {
        qsizetype j = NextSolid(i + 1);
        if (!IsAt(j, u'('))
            return i;
        int level = 1;
        // Hints are words and numbers: a list holding a comment, a literal,
        // a delimited name, a ';' or a SELECT is something else, and is kept.
        // What a translation drops inside the list (dbo., a hint list) is read
        // as dropped, so that the output reads the same when translated again.
        bool afterEquals = false;
        bool sawHint = false; // "WITH ()" holds none, and is not a hint list
        for (++j; j < m_tokens.size(); ++j) {
            const Token& t = m_tokens[j];
            if (t.kind == TokenKind::Whitespace)
                continue;
            if (IsDboSchema(t) && j + 2 < m_tokens.size() && IsPunct(m_tokens[j + 1], u'.')
                && IsName(m_tokens[j + 2])) {
                ++j;
                continue;
            }
            if (IsKeyword(t, u"WITH")) {
                const qsizetype end = Hints(j);
                if (end == j)
                    return i;
                j = end;
                continue;
            }
            if (IsKeyword(t, u"SELECT"))
                return i;
            if (t.kind != TokenKind::Word && t.kind != TokenKind::Number && t.kind != TokenKind::Punct)
                return i;
            if (IsPunct(t, u';'))
                return i;
            if (level == 1) {
                // HINT, HINT = value, HINT(arguments); commas optional.
                if (t.kind == TokenKind::Word && !afterEquals) {
                    if (!IsTableHint(t))
                        return i;
                    sawHint = true;
                }
                if (t.kind == TokenKind::Number && !afterEquals)
                    return i;
                if (t.kind == TokenKind::Punct && !IsPunct(t, u',') && !IsPunct(t, u'(') && !IsPunct(t, u')')
                    && !IsPunct(t, u'='))
                    return i;
                afterEquals = IsPunct(t, u'=');
            }
            if (IsPunct(t, u'(')) {
                ++level;
            } else if (IsPunct(t, u')')) {
                if (--level == 0)
                    return sawHint ? j : i;
            }
        }
        return i;
    }

    // Leaves out a construct ending at `end` along with the whitespace before
    // it; returns the index to continue from.
    qsizetype Drop(qsizetype end)
    {
        Materialize();
        if (m_spaceStart >= 0) {
            m_out.truncate(m_spaceStart);
            m_spaceStart = -1;
        }
        // A space where the dropped text was, if what follows could otherwise
        // join what came before: SELECT TOP(2)$ must not become SELECT$.
        if (end + 1 < m_tokens.size() && !m_out.isEmpty() && !m_out.back().isSpace()) {
            const Token& next = m_tokens[end + 1];
            if (NeedsSeparator(next) || (next.kind == TokenKind::Punct && IsWordPart(next.text.front())))
                m_out += u' ';
        }
        return end;
    }

    const QString& m_tsql;
    QVarLengthArray<Token, 256> m_tokens;
    QString m_out;
    const QChar* m_runStart = nullptr;
    const QChar* m_runEnd = nullptr;
    QVarLengthArray<PendingLimit, 4> m_limits;
    int m_depth = 0;
    qsizetype m_significantEnd = 0; // m_out position after the last token that isn't whitespace or a comment
    qsizetype m_spaceStart = -1;    // m_out position of the whitespace just written, if that was the last thing
};

} // namespace

QList<Token> Tokenize(QStringView sql)
{
    QList<Token> tokens;
    tokens.reserve(sql.size() / 3 + 8);
    TokenizeInto(sql, tokens);
    return tokens;
}

QString Translate(const QString& tsql)
{
    return Translator(tsql).Run();
}

} // namespace TsqlAdapter
