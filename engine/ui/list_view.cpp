/*
 * Stacks items downwards from y 0 of a node of their own, so an item's position does not depend on
 * the total height. Appending and full layout both update the running height, then size the inner
 * container and lift the node to its top edge. The base class keeps the scroll offset through that
 * last step, within the new range.
 */
#include "engine/ui/list_view.h"

#include <cmath>

namespace raro {

RefPtr<ListView> ListView::create()
{
    return createInitialized<ListView>();
}

bool ListView::init()
{
    if (!ScrollView::init())
        return false;
    m_itemsNode = Node::create();
    getInnerContainer()->addChild(m_itemsNode);
    return true;
}

Size ListView::itemSize(const Node* item) const
{
    // A mirrored item has a negative scale but still takes up room.
    return Size(std::fabs(item->getContentSize().width * item->getScaleX()), std::fabs(item->getContentSize().height * item->getScaleY()));
}

// top: distance of the item's top edge below the list's top, in points.
void ListView::placeItem(Node* item, float top)
{
    // In a view 200 wide, an item of 100 by 40 anchored at its centre with top 50 lands at (100,
    // -70) and covers y -50 to -90.
    Size size = itemSize(item);
    const Vec2& anchor = item->getAnchorPoint();
    item->setPosition(getContentSize().width / 2 + (anchor.x - 0.5f) * size.width, -top - size.height + anchor.y * size.height);
}

void ListView::pinItemsToTop()
{
    setInnerContainerSize(Size(getContentSize().width, m_itemsHeight));
    m_itemsNode->setPosition(0, getInnerContainerSize().height);
}

void ListView::pushBackCustomItem(const RefPtr<Node>& item)
{
    // An item that already has a parent is ignored, so none is listed twice.
    if (!item || item->getParent())
        return;
    float top = m_itemsHeight + (m_items.empty() ? 0 : m_margin);
    m_itemsNode->addChild(item);
    m_items.push_back(item.get());
    placeItem(item.get(), top);
    m_itemsHeight = top + itemSize(item.get()).height;
    pinItemsToTop();
}

void ListView::setItemsMargin(float margin)
{
    m_margin = margin;
    doLayout();
}

void ListView::setContentSize(const Size& size)
{
    ScrollView::setContentSize(size);
    doLayout();
}

void ListView::doLayout()
{
    // A size set before init has made the node ends here.
    if (!m_itemsNode)
        return;
    m_itemsHeight = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        float top = m_itemsHeight + (i > 0 ? m_margin : 0);
        placeItem(m_items[i], top);
        m_itemsHeight = top + itemSize(m_items[i]).height;
    }
    pinItemsToTop();
}

}
