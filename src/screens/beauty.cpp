/*
 * Turns the menu record of the category in Utility::CateName into a scrolling column of buttons,
 * one for each sub-category. init() gives a button its sub-category as node name, and onTap()
 * later reads that name back, so the name links a row to its data. Utility::CateName must be set
 * before the screen is built, since it supplies both the title and the filter.
 */
#include "src/screens/beauty.h"

#include "engine/scene/scene_runner.h"
#include "engine/ui/list_view.h"
#include "src/core/assets.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"
#include "src/screens/content_pack.h"

namespace raro::app {

namespace {
const Color3B kRowTextColor { 27, 43, 58 };
}

bool Beauty::init()
{
    if (!Layer::init())
        return false;
    m_isNavigating = false;
    Size visible = SceneRunner::shared().getVisibleSize();
    addTitle(Utility::CateName);
    addBackground(kListBackground);
    addBackButton(0);

    auto list = ListView::create();
    list->setClippingEnabled(true);
    list->setContentSize(Size(visible.width, 0.85f * visible.height));
    list->setPosition(0, 0.07f * visible.height);
    addChild(list);

    auto menu = ContentPack::readMenu(Utility::getCachepath() + ContentPack::kMenuFile);
    for (std::size_t i = 0; i < menu.size(); ++i) {
        // Records that share the chosen name all add their rows, in file order; with no match the
        // list stays empty.
        if (menu[i].name != Utility::CateName)
            continue;
        for (const std::string& subCategory : menu[i].data) {
            auto row = Assets::buttonCreate(kRowFrame, kRowFrame, Vec2(), static_cast<int>(i), tapHandler());
            row->setName(subCategory);
            list->pushBackCustomItem(row);
            const Size& size = row->getContentSize();
            Label* label = Assets::labelCr(subCategory, "fonts/arial.ttf", 65, Vec2(0.1f * size.width, 0.5f * size.height),
                                           Node::kInvalidTag, kRowTextColor, row.get());
            label->setAnchorPoint(Vec2(0, 0.5f));
        }
    }
    Utility::setBackKeyboardEnabled(this);
    return true;
}

bool Beauty::onTap(Node* sender)
{
    if (sender->getTag() == kBackTag) {
        openScreen(ScreenName::MainMenu);
        return true;
    }
    // Must be stored before the change of screen: LoadFloders::init() copies it to pick the
    // matching records.
    Utility::subCateName = sender->getName();
    openScreen(ScreenName::LoadFloders);
    return true;
}

void Beauty::goBack()
{
    openScreen(ScreenName::MainMenu);
}

}
