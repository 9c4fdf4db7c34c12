/*
 * Shows the introduction pages and leads on to the gender question. init() loads the layout and
 * looks up its page view; onAnswer() then decides for each tap whether to turn a page or leave. A
 * missing page view does not make init() fail: m_pageView stays null, and then any answer opens
 * the next screen.
 */
#include "src/screens/getstarted_scence.h"

#include "engine/base/format.h"
#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "src/core/screens_by_name.h"
#include "src/core/ui_child_caster.h"
#include "src/screens/editor_layout.h"

namespace raro::app {

const OnboardingScreen::ScreenLayout GetstartedScence::kLayout { "Getstarted.csb", "", { { "btnSkip", 1 }, { "btnStart", 2 } } };

bool GetstartedScence::init()
{
    // The pages decide the container's scale, so the layout goes without a background name.
    if (!initWithLayout(kLayout, BackKey::Ignore))
        return false;
    Node* container = getContainer();
    m_pageView = UIChildCaster::find<PageView>(container, kPageViewName);
    if (container && !m_pageView)
        Log::write(std::string("layout: ") + kLayout.file + " has no page view '" + kPageViewName + "'");
    if (m_pageView) {
        for (std::size_t i = 1; i <= m_pageView->getPageCount(); ++i) {
            if (Node* page = m_pageView->getChildByName(format(kPageNameFormat, i)))
                EditorLayout::fitToVisibleArea(container, page->getContentSize());
        }
        m_pageView->setIndicatorEnabled(true);
    }
    return true;
}

bool GetstartedScence::onAnswer(int tag)
{
    // At index 2 tag 1 scrolls to page 3 and returns false, as no screen was opened; at index 3 it
    // falls through and leaves.
    if (tag == 1 && m_pageView && m_pageView->getCurrentPageIndex() < kLastPageIndex) {
        m_pageView->scrollToPage(m_pageView->getCurrentPageIndex() + 1);
        return false;
    }
    openScreen(ScreenName::Gnder);
    return true;
}

}
