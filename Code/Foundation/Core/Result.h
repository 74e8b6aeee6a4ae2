#pragma once
// Failures travel as values: the engine is built without exceptions.
#include "Foundation/Core/Debug.h"

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace foundation::core
{

enum class ErrorCode : std::uint32_t
{
    Ok = 0,
    Unknown = 1,
    InvalidArgument = 2,
    OutOfRange = 3,
    OutOfMemory = 4,
    NotFound = 5,
    NotSupported = 6,
    AlreadyExists = 7,
    Internal = 8,
};

// Outcome of a background task. Only 0 and 9 have fixed meanings; every
// other value is a failure the task chose to report.
using Status = std::int32_t;
inline constexpr Status kStatusSuccess = 0;
inline constexpr Status kStatusCancelled = 9;

// Tag of the Result constructor that builds the value from what a callable
// returns, in place.
struct MadeInPlace
{
};
inline constexpr MadeInPlace kMadeInPlace{};

// Either a value or an error, never neither.
template <class T, class E = ErrorCode>
class Result
{
public:
    template <class F>
    Result(MadeInPlace, F&& make) : m_hasValue(true)
    {
        ::new (static_cast<void*>(&m_value)) T(static_cast<F&&>(make)());
    }
    Result(T const& value) requires std::is_copy_constructible_v<T> : m_hasValue(true)
    {
        ::new (static_cast<void*>(&m_value)) T(value);
    }
    Result(T&& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(std::move(value)); }
    Result(E const& error) : m_hasValue(false) { ::new (static_cast<void*>(&m_error)) E(error); }

    Result(Result const& other) requires(std::is_copy_constructible_v<T>) : m_hasValue(other.m_hasValue)
    {
        if (m_hasValue)
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
        else
            ::new (static_cast<void*>(&m_error)) E(other.m_error);
    }
    Result(Result&& other) : m_hasValue(other.m_hasValue)
    {
        if (m_hasValue)
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
        else
            ::new (static_cast<void*>(&m_error)) E(other.m_error);
    }

    Result& operator=(Result const& other) requires(std::is_copy_constructible_v<T>)
    {
        if (this != &other)
        {
            DestroyHeld();
            m_hasValue = other.m_hasValue;
            if (m_hasValue)
                ::new (static_cast<void*>(&m_value)) T(other.m_value);
            else
                ::new (static_cast<void*>(&m_error)) E(other.m_error);
        }
        return *this;
    }
    Result& operator=(Result&& other)
    {
        if (this != &other)
        {
            DestroyHeld();
            m_hasValue = other.m_hasValue;
            if (m_hasValue)
                ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
            else
                ::new (static_cast<void*>(&m_error)) E(other.m_error);
        }
        return *this;
    }

    ~Result() { DestroyHeld(); }

    bool HasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }

    T& Value() &
    {
        FOUNDATION_ASSERT_MSG(m_hasValue, "Result::Value() called on an error Result");
        return m_value;
    }
    T const& Value() const&
    {
        FOUNDATION_ASSERT_MSG(m_hasValue, "Result::Value() called on an error Result");
        return m_value;
    }
    T&& Value() &&
    {
        FOUNDATION_ASSERT_MSG(m_hasValue, "Result::Value() called on an error Result");
        return std::move(m_value);
    }

    E const& Error() const
    {
        FOUNDATION_ASSERT_MSG(!m_hasValue, "Result::Error() called on a value Result");
        return m_error;
    }

private:
    void DestroyHeld()
    {
        if (m_hasValue)
            m_value.~T();
        else
            m_error.~E();
    }

    bool m_hasValue;
    union
    {
        T m_value;
        E m_error;
    };
};

// A value or nothing. Reading an empty Optional is the caller's error and is
// not checked.
template <class T>
class Optional
{
public:
    Optional() noexcept : m_hasValue(false) {}
    Optional(T const& value) requires std::is_copy_constructible_v<T> : m_hasValue(true)
    {
        ::new (static_cast<void*>(&m_value)) T(value);
    }
    Optional(T&& value) : m_hasValue(true) { ::new (static_cast<void*>(&m_value)) T(std::move(value)); }

    Optional(Optional const& other) requires(std::is_copy_constructible_v<T>) : m_hasValue(other.m_hasValue)
    {
        if (m_hasValue)
            ::new (static_cast<void*>(&m_value)) T(other.m_value);
    }
    // The source keeps its flag and a moved-from value.
    Optional(Optional&& other) : m_hasValue(other.m_hasValue)
    {
        if (m_hasValue)
            ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
    }

    Optional& operator=(Optional const& other) requires(std::is_copy_constructible_v<T>)
    {
        if (this != &other)
        {
            Reset();
            if (other.m_hasValue)
            {
                ::new (static_cast<void*>(&m_value)) T(other.m_value);
                m_hasValue = true;
            }
        }
        return *this;
    }
    Optional& operator=(Optional&& other)
    {
        if (this != &other)
        {
            Reset();
            if (other.m_hasValue)
            {
                ::new (static_cast<void*>(&m_value)) T(std::move(other.m_value));
                m_hasValue = true;
            }
        }
        return *this;
    }

    ~Optional() { Reset(); }

    bool HasValue() const noexcept { return m_hasValue; }
    explicit operator bool() const noexcept { return m_hasValue; }

    T& Value() & noexcept { return m_value; }
    T const& Value() const& noexcept { return m_value; }
    T&& Value() && noexcept { return std::move(m_value); }
    T& operator*() & noexcept { return m_value; }
    T const& operator*() const& noexcept { return m_value; }
    T* operator->() noexcept { return &m_value; }
    T const* operator->() const noexcept { return &m_value; }

    void Reset()
    {
        if (m_hasValue)
        {
            m_value.~T();
            m_hasValue = false;
        }
    }

private:
    bool m_hasValue;
    union
    {
        T m_value;
    };
};

} // namespace foundation::core
