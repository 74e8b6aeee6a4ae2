// Client lists and change notifications of item models.
#include "Foundation/Gui/ItemModel.h"

namespace foundation::gui
{

// Clients are appended, and notifications walk the list from the front. The list holds plain
// pointers, so a registered client must stay alive until it is removed.
void IModel::AddClient(IModelClient* client)
{
    if (client != nullptr)
        m_clients.PushBack(client);
}

void IModel::RemoveClient(IModelClient* client)
{
    for (usize i = 0; i < m_clients.Size(); ++i)
    {
        if (m_clients[i] == client)
        {
            m_clients.RemoveAt(i);
            // Stopping at the first match pairs one removal with one addition. A client that is
            // not in the list leaves it unchanged.
            return;
        }
    }
}

// The count is read before each call: a client added meanwhile hears this
// change too.
template <class F>
void IModel::EachClient(F const& call)
{
    // Walking by index rather than by iterator stays valid if a client's handler adds another
    // client and the array reallocates.
    for (usize i = 0; i < m_clients.Size(); ++i)
        call(*m_clients[i]);
}

void IModel::NotifyReset()
{
    EachClient([](IModelClient& client) { client.OnModelReset(); });
}

void IModel::NotifyRowsInserted(ModelIndex const& parent, int first, int count)
{
    // Capturing by reference is sound because EachClient makes every call before it returns and
    // does not store the lambda.
    EachClient([&](IModelClient& client) { client.OnRowsInserted(parent, first, count); });
}

void IModel::NotifyRowsRemoved(ModelIndex const& parent, int first, int count)
{
    EachClient([&](IModelClient& client) { client.OnRowsRemoved(parent, first, count); });
}

void IModel::NotifyRowsMoved(ModelIndex const& parent, int first, int count, int to)
{
    EachClient([&](IModelClient& client) { client.OnRowsMoved(parent, first, count, to); });
}

void IModel::NotifyRowsChanged(ModelIndex const& parent, int first, int count)
{
    EachClient([&](IModelClient& client) { client.OnRowsChanged(parent, first, count); });
}

} // namespace foundation::gui
