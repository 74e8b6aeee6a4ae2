#pragma once
// Turns the manager's asynchronous binds on for a scope (a scene load, say),
// so that every Ref<T>::Bind inside it goes through BindAsync. Scopes nest:
// each puts back the value it found.
#include "Foundation/Resource/ResourceManager.h"

namespace foundation::resource
{

class AsyncBindScope
{
public:
    explicit AsyncBindScope(ResourceManager& manager) : m_manager(manager), m_previous(manager.AsyncBindsEnabled())
    {
        manager.SetAsyncBinds(true);
    }
    ~AsyncBindScope() { m_manager.SetAsyncBinds(m_previous); }

    AsyncBindScope(AsyncBindScope const&) = delete;
    AsyncBindScope& operator=(AsyncBindScope const&) = delete;

private:
    ResourceManager& m_manager;
    bool m_previous;
};

} // namespace foundation::resource
