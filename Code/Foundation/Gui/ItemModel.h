#pragma once
// The contract between item models and the views that show them: the
// change notifications a model sends its registered clients, about items
// addressed by ModelIndex.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Gui/Easing.h"
#include "Foundation/Gui/Event.h"

namespace foundation::gui
{

class IModelClient
{
public:
    virtual ~IModelClient() = default;
    virtual void OnModelReset() = 0;
    // Each change rebuilds a client that only follows resets.
    virtual void OnRowsInserted(ModelIndex const&, int, int) { OnModelReset(); }
    virtual void OnRowsRemoved(ModelIndex const&, int, int) { OnModelReset(); }
    virtual void OnRowsMoved(ModelIndex const&, int, int, int) { OnModelReset(); }
    virtual void OnRowsChanged(ModelIndex const&, int, int) { OnModelReset(); }
};

// Clients are not owned: each removes itself before it or the model goes.
class IModel
{
public:
    virtual ~IModel() = default;
    virtual u64 RowCount(ModelIndex const& parent) const = 0;
    virtual u64 ColumnCount() const = 0;

    // Null is ignored; a client added twice hears everything twice.
    void AddClient(IModelClient* client);
    // The first occurrence only.
    void RemoveClient(IModelClient* client);

    void NotifyReset();
    void NotifyRowsInserted(ModelIndex const& parent, int first, int count);
    void NotifyRowsRemoved(ModelIndex const& parent, int first, int count);
    void NotifyRowsMoved(ModelIndex const& parent, int first, int count, int to);
    void NotifyRowsChanged(ModelIndex const& parent, int first, int count);

private:
    template <class F>
    void EachClient(F const& call);

    core::Array<IModelClient*> m_clients;
};

} // namespace foundation::gui
