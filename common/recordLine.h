#ifndef TOLVARIN_COMMON_RECORDLINE_H
#define TOLVARIN_COMMON_RECORDLINE_H

#include <cstdint>
#include <ostream>
#include <string>

#include "common/helpers.h"

namespace Tolvarin::Common {

// One line of the delimited risk parameter file under construction: the record code, then each
// field after a comma. Texts are written so that the file reads back with the same values through
// the delimited file classes: a double quote inside a quoted text is doubled (the reader's escape),
// a text written without quotes is quoted when it holds a comma or a double quote, and carriage
// returns and line feeds are left out (a line feed inside a text would end the record early).
class RecordLine {
public:
    explicit RecordLine(const char* key) : m_text(key) { m_text.reserve(160); }

    // A text in double quotes.
    RecordLine& Quoted(const std::string& text)
    {
        m_text += ',';
        AppendQuoted(text);
        return *this;
    }

    // A text without quotes (quoted only when it would split the line otherwise).
    RecordLine& Plain(const std::string& text)
    {
        m_text += ',';
        AppendPlain(text);
        return *this;
    }

    // As Plain, where "0" stands for no value and is written as an empty field.
    RecordLine& PlainOrEmpty(const std::string& text)
    {
        m_text += ',';
        if (text != "0") {
            AppendPlain(text);
        }
        return *this;
    }

    RecordLine& Integer(int64_t value)
    {
        m_text += ',';
        m_text += FormatInteger(value);
        return *this;
    }

    RecordLine& Unsigned(uint64_t value)
    {
        m_text += ',';
        m_text += FormatUnsigned(value);
        return *this;
    }

    // A decimal in fixed notation (FormatDouble). A value below zero keeps its "-" also where it
    // shows as zero (-0.0001 with 3 decimals is "-0.000"); a zero, also a negative zero, has none
    // (adding 0.0 turns -0.0 into 0.0).
    RecordLine& Fixed(double value, int decimals)
    {
        m_text += ',';
        AppendFixed(m_text, value + 0.0, decimals);
        return *this;
    }

    // A decimal cut to a width (FormatFixed), signed as by Fixed.
    RecordLine& FixedIn(double value, int decimals, int width)
    {
        m_text += ',';
        m_text += FormatFixed(value + 0.0, decimals, width);
        return *this;
    }

    // Text already formatted.
    RecordLine& Raw(const std::string& text)
    {
        m_text += ',';
        m_text += text;
        return *this;
    }

    // A comma with nothing after it (an empty last field, or the separator after a count of 0).
    RecordLine& Separator()
    {
        m_text += ',';
        return *this;
    }

    // Ends the line, writes it and flushes the stream.
    void WriteTo(std::ostream& stream)
    {
        m_text += '\n';
        stream.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        stream.flush();
    }

    const std::string& Text() const { return m_text; }

private:
    void AppendPlain(const std::string& text)
    {
        if (text.find_first_of(",\"") != std::string::npos) {
            AppendQuoted(text);
        } else {
            AppendWithoutLineBreaks(text);
        }
    }

    void AppendQuoted(const std::string& text)
    {
        // A text of quotes only: its doubled quotes alone (an enclosing pair would read as one
        // more quote character).
        if (!text.empty() && text.find_first_not_of('"') == std::string::npos) {
            m_text.append(2 * text.size(), '"');
            return;
        }
        m_text += '"';
        for (const char c : text) {
            if (c == '"') {
                m_text += "\"\"";
            } else if (c != '\r' && c != '\n') {
                m_text += c;
            }
        }
        m_text += '"';
    }

    void AppendWithoutLineBreaks(const std::string& text)
    {
        for (const char c : text) {
            if (c != '\r' && c != '\n') {
                m_text += c;
            }
        }
    }

    std::string m_text;
};

} // namespace Tolvarin::Common

#endif
