#pragma once

#include <QString>
#include <QStringView>
#include <QList>

// Turns the Transact-SQL text the generators build into SQLite's dialect.
// Works on tokens, so nothing inside a string literal, a [bracketed] or
// "quoted" identifier, or a comment is ever changed:
//  - WITH (NOLOCK) table hints are dropped;
//  - dbo. and [dbo]. prefixes are dropped;
//  - TOP(n) / TOP n becomes LIMIT n at the end of that SELECT, sub-selects too;
//  - the N of N'...' literals is stripped.
namespace TsqlAdapter {

enum class TokenKind {
    Whitespace,
    Comment,      // -- line or /* block */
    String,       // '...' with '' inside
    NString,      // N'...'
    Bracketed,    // [...] with ]] inside
    Quoted,       // "..." with "" inside
    Word,         // identifier or keyword
    Number,
    Punct,        // one character: ( ) , . ; = < > + - * / etc.
};

struct Token {
    TokenKind kind;
    QStringView text;
};

// Splits SQL text into tokens; an unterminated literal, identifier or comment
// runs to the end of the text.
QList<Token> Tokenize(QStringView sql);

QString Translate(const QString& tsql);

} // namespace TsqlAdapter
