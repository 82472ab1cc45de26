#pragma once
/*
 * A callable with its captures held by value in a few words, so that it
 * travels inside an event copied bytewise through a queue: only trivially
 * copyable callables that fit are accepted, at compile time.
 */
#include <new>
#include <stddef.h>
#include <stdint.h>
#include <type_traits>

namespace chip {
namespace System {

class LambdaBridge {
public:
    static constexpr size_t kMaxLambdaSize = 32;

    template <typename Lambda> void Initialize(const Lambda &lambda)
    {
        static_assert(sizeof(Lambda) <= kMaxLambdaSize, "lambda captures too much for an event");
        static_assert(alignof(Lambda) <= alignof(void *), "lambda alignment");
        static_assert(std::is_trivially_copyable<Lambda>::value, "lambda must be trivially copyable");
        new (mLambdaBody) Lambda(lambda);
        mLambdaProxy = [](const void *body) { (*static_cast<const Lambda *>(body))(); };
    }

    void operator()() const { mLambdaProxy(mLambdaBody); }

private:
    void (*mLambdaProxy)(const void *body);
    alignas(void *) uint8_t mLambdaBody[kMaxLambdaSize];
};

static_assert(std::is_trivially_copyable<LambdaBridge>::value, "LambdaBridge travels bytewise");

} // namespace System
} // namespace chip
