#ifndef TOLVARIN_COMMON_MESSAGE_H
#define TOLVARIN_COMMON_MESSAGE_H

#include <cstdint>
#include <string>

namespace Tolvarin::Common {

// A numbered message being built: the table text of its id with its "@@" placeholders filled one
// by one, each by "{", the value's text and "}".
class Message {
public:
    // Takes the text of the id from the message table (error 10 for an unknown id).
    explicit Message(int32_t code);

    // Fills the first remaining "@@" with the value; ignored when none is left.
    Message& Arg(const std::string& value);
    Message& Arg(const char* value);
    Message& Arg(int32_t value);
    Message& Arg(uint32_t value);
    Message& Arg(int64_t value);
    Message& Arg(uint64_t value);

    int32_t Code() const { return m_code; }
    const std::string& Text() const { return m_text; }

private:
    bool HasPlaceholder() const;
    void Fill(const std::string& value);

    int32_t m_code;
    std::string m_text;
};

} // namespace Tolvarin::Common

#endif
