#pragma once
#include <QObject>
#include <type_traits>
#include <utility>

// The single instance of an Event object: made on first use, so no static initialiser of another
// file can see it missing, and never destroyed.
template<class T>
struct Solo
{
    T* get() const
    {
        static T* const instance = new T;
        return instance;
    }
    T* operator->() const { return get(); }
    operator T*() const { return get(); }
};

// Connects a callable to a change signal; the callable takes the new value or nothing.
template<class Obj, class Arg, class F>
QMetaObject::Connection connectChanged(Obj* obj, void (Obj::*signal)(Arg), F f)
{
    if constexpr (std::is_invocable_v<F, Arg>)
        return QObject::connect(obj, signal, obj, std::move(f));
    else
        return QObject::connect(obj, signal, obj, [f = std::move(f)](Arg) { f(); });
}

class ImgQueue;
struct ImgStore;
class BoardOutline;
