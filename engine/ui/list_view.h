// A vertical list view: a scroll view whose items are stacked from the top in the order they are
// added, items-margin points apart, each centred horizontally. The inner container grows to hold
// them all. Items hang from a node pinned to the inner container's top, so adding one places only
// that one: building a long list costs in proportion to its length.
#pragma once

#include "engine/ui/scroll_view.h"

#include <vector>

namespace raro {

class ListView : public ScrollView {
public:
    static RefPtr<ListView> create();
    bool init() override;
    const char* typeName() const override { return "ListView"; }

    void pushBackCustomItem(const RefPtr<Node>& item);
    const std::vector<Node*>& getItems() const { return m_items; } // non-owning; the inner container holds them
    void setItemsMargin(float margin);
    float getItemsMargin() const { return m_margin; }
    void setContentSize(const Size& size) override;
    // Places the items again; call after an item changed its size.
    void doLayout();

private:
    Size itemSize(const Node* item) const;
    void placeItem(Node* item, float top);
    void pinItemsToTop();

    RefPtr<Node> m_itemsNode;
    std::vector<Node*> m_items;
    float m_margin { 0 };
    float m_itemsHeight { 0 }; // stacked height of the items with their margins
};

}
