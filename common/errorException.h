#ifndef TOLVARIN_COMMON_ERROREXCEPTION_H
#define TOLVARIN_COMMON_ERROREXCEPTION_H

#include <cstdint>
#include <exception>
#include <string>

namespace Tolvarin::Common {

class Message;

// The one exception type of the library: a numbered message with its filled text. Only the entry
// operations of the engine and the generator catch it; they log it and return its code.
class ErrorException : public std::exception {
public:
    ErrorException(std::string file, int32_t line, int32_t code, std::string message);
    ~ErrorException() override;

    // The filled message text.
    const char* what() const noexcept override;

    const std::string& File() const { return m_file; }
    int32_t Line() const { return m_line; }
    int32_t Code() const { return m_code; }
    const std::string& Message() const { return m_message; }

private:
    std::string m_file;
    int32_t m_line;
    int32_t m_code;
    std::string m_message;
};

// Throws an ErrorException with the message's code and text (ZEQ_THROW).
[[noreturn]] void ThrowError(const char* file, int32_t line, const Message& message);

} // namespace Tolvarin::Common

// Throws the ErrorException of a built Message, with the raising source file and line. The message
// is passed straight on, so a temporary built in the argument lives until the exception holds it.
#define ZEQ_THROW(msg) ::Tolvarin::Common::ThrowError(__FILE__, __LINE__, (msg))

#endif
