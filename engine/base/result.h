// What a function that can fail returns: its value, or the text of why there is none. Errors are
// values here, never exceptions, and never an out-parameter beside a bool:
//
//   Result<ZipArchive> open(const std::string& path);
//   ...
//   if (Result<Bytes> bytes = readAll(path))
//       use(*bytes);
//   else
//       Log::write("pack: " + bytes.error());
//
// A function that fails or not, with no value, returns Result<void>; success is `return {};`.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace raro {

// Why a function failed, as one line a person reads. Converts to any Result.
struct Error {
    std::string text;
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_error(std::move(error.text)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only on a result that is ok.
    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }

    // The value, or the fallback on a result that failed, for a caller to whom why does not matter.
    T valueOr(T fallback) const& { return m_value ? *m_value : std::move(fallback); }
    T valueOr(T fallback) && { return m_value ? std::move(*m_value) : std::move(fallback); }

    // Empty on a result that is ok.
    const std::string& error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::string m_error;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_ok(false), m_error(std::move(error.text)) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const std::string& error() const { return m_error; }

private:
    bool m_ok = true;
    std::string m_error;
};

}
