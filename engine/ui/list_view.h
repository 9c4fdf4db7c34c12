// A vertical list view: a scroll view whose items are stacked from the top in the order they are
// added, items-margin points apart, each centred horizontally. The inner container grows to hold
// them all.
#pragma once

#include "engine/ui/scroll_view.h"

#include <vector>

namespace raro {

class ListView : public ScrollView {
public:
    static RefPtr<ListView> create();
    const char* typeName() const override { return "ListView"; }

    void pushBackCustomItem(const RefPtr<Node>& item);
    const std::vector<Node*>& getItems() const { return m_items; } // non-owning; the inner container holds them
    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_margin; }
    void setContentSize(const Size& size) override;
    // Places the items again; call after an item changed its size.
    void doLayout();

private:
    std::vector<Node*> m_items;
    float m_margin { 0 };
};

}
