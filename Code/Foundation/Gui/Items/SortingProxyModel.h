#pragma once
// Shows a flat source model stably sorted by one column without touching
// it; ids, data and editing pass through to the source.
#include "Foundation/Gui/Items/ItemModel.h"

namespace foundation::gui
{

class SortingProxyModel : public IModel, public IModelClient
{
public:
    explicit SortingProxyModel(IModel* source = nullptr) { SetSource(source); }
    ~SortingProxyModel() override;
    SortingProxyModel(SortingProxyModel const&) = delete;
    SortingProxyModel& operator=(SortingProxyModel const&) = delete;

    // The source is not owned and must outlive its registration here.
    void SetSource(IModel* source);
    IModel* GetSource() const { return m_source; }
    // Without notifying.
    void Rebuild();
    // Ascending, then descending on the same column; never back to unsorted.
    void ToggleSort(u64 column);
    int GetSortColumn() const { return m_sortColumn; }
    SortOrder GetSortOrder() const { return m_sortOrder; }
    // -1 out of range.
    int SourceRow(int row) const;
    void StableSort();
    bool ShouldPrecede(int a, int b, bool ascending) const;

    u64 RowCount(ModelIndex const& parent) const override { return parent.IsValid() ? 0 : m_rowMap.Size(); }
    u64 ColumnCount() const override { return m_source != nullptr ? m_source->ColumnCount() : 0; }
    core::String ColumnName(u64 column) const override;
    Variant Data(ModelIndex const& index, ModelRole role) const override;
    // The source's id, so a row keeps it whatever the order.
    u64 IdOf(ModelIndex const& index) const override;
    bool IsEditable(ModelIndex const& index) const override;
    bool SetData(ModelIndex const& index, Variant const& value) override;
    bool Sort(u64 column, SortOrder order) override;

    // Every source change rebuilds the map and reaches the clients as one reset.
    void OnModelReset() override;

private:
    bool IsSorting() const { return m_source != nullptr && m_sortColumn >= 0 && m_sortOrder != SortOrder::None; }
    // The source index of a proxy index, or an invalid one.
    ModelIndex SourceIndex(ModelIndex const& index) const;

    IModel* m_source = nullptr;
    core::Array<int> m_rowMap;
    int m_sortColumn = -1;
    SortOrder m_sortOrder = SortOrder::None;
};

} // namespace foundation::gui
