#pragma once

#include <QString>

// The two languages of the window and the command-line tool.
enum class Language { Chinese, English };

// A text that the program holds in both languages: a caption, a field's label, a message.
struct LocalizedText
{
    const char *chinese; // UTF-8
    const char *english;

    QString in(Language language) const { return QString::fromUtf8(language == Language::Chinese ? chinese : english); }
};
