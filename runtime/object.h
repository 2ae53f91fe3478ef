// Object: the common base of every reference-counted object of the platform layer.
//
// Ownership has one form throughout: objects live in std::shared_ptr (spelt Ref<T>)
// and are made with MakeRef<T>(...). A holder keeps a Ref while it stores an object;
// the object is destroyed when the last Ref goes. Null is an empty Ref.
#pragma once

#include <memory>
#include <utility>

namespace kestrel {

class String;

template <class T>
using Ref = std::shared_ptr<T>;

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

class Object {
public:
    virtual ~Object() = default;
    // The text that describes the object; the unhandled-error path prints it.
    virtual String ToString() const;
};

}  // namespace kestrel
