#include "engine/ui/list_view.h"

#include <cmath>

namespace raro {

RefPtr<ListView> ListView::create()
{
    return createInitialized<ListView>();
}

void ListView::pushBackCustomItem(const RefPtr<Node>& item)
{
    if (!item || item->getParent())
        return;
    addChild(item, 0);
    m_items.push_back(item.get());
    doLayout();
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
    if (!getInnerContainer())
        return;
    float total = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        total += std::fabs(m_items[i]->getContentSize().height * m_items[i]->getScaleY()) + (i > 0 ? m_margin : 0);
    setInnerContainerSize(Size(getContentSize().width, total));
    float top = getInnerContainerSize().height;
    float centreX = getContentSize().width / 2;
    for (Node* item : m_items) {
        Size size(std::fabs(item->getContentSize().width * item->getScaleX()), std::fabs(item->getContentSize().height * item->getScaleY()));
        const Vec2& anchor = item->getAnchorPoint();
        item->setPosition(centreX + (anchor.x - 0.5f) * size.width, top - size.height + anchor.y * size.height);
        top -= size.height + m_margin;
    }
}

}
