#include "src/screens/getstarted_scence.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "src/core/ui_child_caster.h"
#include "src/screens/editor_layout.h"
#include "src/screens/gnder.h"

namespace raro::app {

namespace {
constexpr const char* kLayout = "Getstarted.csb";
}

bool GetstartedScence::init()
{
    // The pages decide the container's scale, so the layout goes without a background name.
    if (!initWithLayout(kLayout, "", { { "btnSkip", 1 }, { "btnStart", 2 } }, BackKey::Ignore))
        return false;
    Node* container = getContainer();
    m_pageView = UIChildCaster::find<PageView>(container, "getstarted");
    if (container && !m_pageView)
        Log::write(std::string("layout: ") + kLayout + " has no page view 'getstarted'");
    if (m_pageView) {
        for (std::size_t i = 1; i <= m_pageView->getPageCount(); ++i) {
            if (Node* page = m_pageView->getChildByName(format("screen_%d", i)))
                EditorLayout::fitToVisibleArea(container, page->getContentSize());
        }
        m_pageView->setIndicatorEnabled(true);
    }
    return true;
}

bool GetstartedScence::onAnswer(int tag)
{
    if (tag == 1 && m_pageView && m_pageView->getCurrentPageIndex() < kLastPageIndex) {
        m_pageView->scrollToPage(m_pageView->getCurrentPageIndex() + 1);
        return false;
    }
    SceneRunner::shared().replaceScene(Gnder::createScene());
    return true;
}

}
