/*
 * Builds the exercise list from the catalogue of the stored age, level and category, showing
 * groups either as single rows or, when Utility::boolcond is set, the opened one as its members.
 * init() walks the matching records, and the row helpers add buttons, labels and thumbnails while
 * filling Utility::_eximgString and Utility::actionid in step. Opening or closing a group changes
 * the state in Utility and replaces the scene with a new LoadFloders, whose init() reads that
 * state. onTap() hands the tapped row's details to the preview screen through Utility as well.
 */
#include "src/screens/load_floders.h"

#include "engine/scene/action.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/file_utils.h"
#include "src/core/assets.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"

namespace raro::app {

namespace {
const Color3B kRowTextColor { 27, 43, 58 };
constexpr float kRowFontSize = 60;

std::size_t characterCount(const std::string& utf8)
{
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "Café" is 5 bytes
    // but 4 characters.
    std::size_t count = 0;
    for (unsigned char byte : utf8)
        count += (byte & 0xc0) != 0x80;
    return count;
}
}

float LoadFloders::thumbnailDelay(std::size_t position)
{
    // Position 1 gives 0.9 seconds a picture and position 5 gives 0.5, falling towards 0.4.
    // Position 0 avoids the division by zero, and its delay of 0 makes addThumbnail() leave the
    // picture still.
    return position == 0 ? 0.0f : 0.4f + 0.5f / static_cast<float>(position);
}

bool LoadFloders::init()
{
    if (!Layer::init())
        return false;
    // Every row's label asks for the same font; the build adds and removes no files.
    FileUtils::RememberedLookups sameFiles;
    Utility::btncount = 2;
    const std::string subCategory = Utility::subCateName;
    m_isNavigating = false;
    // Both lists are emptied together before any row is added, because rows store indexes into
    // them and the entries of one index belong together.
    Utility::_eximgString.clear();
    Utility::actionid.clear();
    categoryName = Utility::CateName;

    Size visible = SceneRunner::shared().getVisibleSize();
    addBackground(kListBackground);
    addBackButton(0);
    addTitle(Utility::CateName);

    auto list = ListView::create();
    list->setClippingEnabled(true);
    list->setContentSize(Size(visible.width, 0.8f * visible.height));
    list->setItemsMargin(10);
    list->setPosition(0, 0.1f * visible.height);
    addChild(list);
    // addRow() appends through this plain pointer, so it must be set before the rows are built;
    // the layer owns the list as its child.
    listView = list.get();

    const std::string pack = Utility::getCachepath();
    // A catalogue that cannot be read comes back empty, and the screen opens with its title and
    // back button but no rows.
    auto catalogue = ContentPack::readCatalogue(ContentPack::cataloguePath(
        pack, Utility::getInitialValueForKey(PrefKey::Age), Utility::getInitialValueForKey(PrefKey::XP), categoryName));
    // Read once for the whole build: every thumbnail looks its record up in this index.
    m_previews = ContentPack::PreviewList::readShared(pack + ContentPack::kPreviewFile, ContentPack::PreviewList::Bodies::Skip);

    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        int tag = static_cast<int>(i);
        for (const auto& record : catalogue[i].records) {
            if (!ContentPack::matchesSubCategory(record, subCategory))
                continue;
            for (std::size_t e = 0; e < record.entries.size(); ++e) {
                const auto& entry = record.entries[e];
                Utility::btncount = entry.userId;
                if (entry.userId == ContentPack::kGroupEntry && !Utility::boolcond) {
                    addGroupRow(entry.title, tag);
                    Utility::btncount = 1;
                } else if (entry.userId == ContentPack::kGroupEntry) {
                    // This rewrites the shared name itself, from the display form a tap stored to
                    // the file form. Repeating it for later groups changes nothing.
                    Utility::ineerCateName = ContentPack::toFileForm(Utility::ineerCateName);
                    if (ContentPack::opensGroup(entry, Utility::ineerCateName)) {
                        for (const auto& member : entry.memberTitles)
                            addMemberRow(member, tag);
                    }
                    if (e + 1 == record.entries.size())
                        Utility::btncount = 2;
                } else {
                    addExerciseRow(entry.title, tag);
                }
            }
        }
    }
    Utility::setBackKeyboardEnabled(this);
    return true;
}

Button* LoadFloders::addRow(RowKind kind, const std::string& name, const std::string& shownTitle, int tag)
{
    const char* picture = kind == RowKind::Group ? kGroupRowFrame : kExerciseRowFrame;
    auto row = Assets::buttonCreate(picture, picture, Vec2(), tag, tapHandler());
    row->setName(name);
    listView->pushBackCustomItem(row);
    // The -1 means no preview entry; addThumbnail() replaces it when it finds a record.
    m_rows.push_back({ row.get(), kind, -1 });

    const Size& size = row->getContentSize();
    float left = kind == RowKind::Group ? 0.1f : 0.4f;
    float longSize = kind == RowKind::Exercise ? 50 : 45;
    // A title of exactly kLongTitle characters keeps the size of 60. A longer one drops to 50 on
    // an exercise row and to 45 on a group or member row.
    float fontSize = characterCount(shownTitle) > kLongTitle ? longSize : kRowFontSize;
    // The label has to be the row's first child: addThumbnail() keeps the frame count in its tag,
    // and onTap() reads it back from there.
    Label* label = Assets::labelCr(shownTitle, "fonts/arial.ttf", fontSize, Vec2(left * size.width, 0.5f * size.height),
                                   Node::kInvalidTag, kRowTextColor, row.get());
    label->setAnchorPoint(Vec2(0, 0.5f));
    return row.get();
}

void LoadFloders::addGroupRow(const std::string& title, int tag)
{
    std::string shown = ContentPack::toDisplayForm(title);
    // The node name is the display form, which onTap() stores as the name of the group to open.
    addRow(RowKind::Group, shown, shown, tag);
}

void LoadFloders::addExerciseRow(const std::string& title, int tag)
{
    std::string shown = ContentPack::toDisplayForm(title);
    // The row is named with the title as written, unlike group and member rows, which carry the
    // display form.
    Button* row = addRow(RowKind::Exercise, title, shown, tag);
    addThumbnail(row, title, ContentPack::previewKeyOf(title));
}

void LoadFloders::addMemberRow(const std::string& title, int tag)
{
    memberTitle = title;
    // The title as written is saved before memberTitle becomes the display form, because the
    // pictures are looked up under the original spelling.
    const std::string folder = memberTitle;
    memberTitle = ContentPack::toDisplayForm(memberTitle);
    Button* row = addRow(RowKind::Member, memberTitle, memberTitle, tag);
    addThumbnail(row, folder, ContentPack::previewKeyOf(folder));
}

void LoadFloders::addThumbnail(Button* row, const std::string& folder, const std::string& key)
{
    Node* label = row->getChildren().empty() ? nullptr : row->getChildren().front().get();
    const Size& size = row->getContentSize();
    const auto firstEntry = static_cast<int32_t>(Utility::_eximgString.size());
    // Each record with this title adds a list entry and a thumbnail, and the label's tag ends with
    // the last one's frame count. Without a match the row has no thumbnail.
    for (std::size_t position : m_previews->positionsOf(key)) {
        const auto& record = m_previews->records()[position];
        int frames = record.frames;
        // Pictures the pack does not have are left out of the animation.
        const auto& numbered = SpriteFrameCache::shared().numberedFrames(folder);
        std::vector<RefPtr<SpriteFrame>> pictures = ContentPack::framePictures(numbered, frames);
        // The thumbnail shows picture 1: the animation's first when it starts there, else looked up
        // (and logged when missing) by name.
        bool startsAtOne = !pictures.empty() && numbered.front().first == 1;
        auto thumbnail = startsAtOne ? Sprite::createWithSpriteFrame(pictures.front())
                                     : Sprite::createWithSpriteFrameName(ContentPack::framePictureName(folder, 1));
        if (label)
            label->setTag(frames);
        Utility::_eximgString.push_back(key);
        Utility::actionid.push_back(frames);
        float delay = thumbnailDelay(position);
        // The pictures are moved into the animation, so this has to follow the creation of the
        // sprite, which may use the first of them.
        if (delay > 0 && !pictures.empty())
            thumbnail->runAction(RepeatForever::create(Animate::create(Animation::create(std::move(pictures), delay))));
        thumbnail->setScale(kThumbnailScale);
        thumbnail->setPosition(0.17f * size.width, 0.5f * size.height);
        row->addChild(thumbnail, 1);
    }
    // m_rows.back() is the right row only because the callers run addRow() just before. If the
    // lists held 4 entries and two records matched, the row gets 4 and its entries are 4 and 5.
    if (static_cast<int32_t>(Utility::_eximgString.size()) > firstEntry)
        m_rows.back().firstEntry = firstEntry;
}

const LoadFloders::Row* LoadFloders::rowOf(const Node* node) const
{
    for (const Row& row : m_rows) {
        if (row.node == node)
            return &row;
    }
    // The back button ends here, as it is not in m_rows; onTap() then stores -1 as the preview
    // position.
    return nullptr;
}

bool LoadFloders::onTap(Node* sender)
{
    Utility::prewvalue = sender->getName();
    const Row* row = rowOf(sender);
    Utility::previewPosition = row ? row->firstEntry : -1;
    if (sender->getTag() == kBackTag) {
        goBack();
        return true;
    }
    const auto& children = sender->getChildren();
    Utility::imgsnumber = children.empty() ? 0 : children.front()->getTag();
    if (row && row->kind == RowKind::Group) {
        // Both values must be set before the new scene is created, since its init() uses them to
        // show the members of this group.
        Utility::boolcond = true;
        Utility::ineerCateName = sender->getName();
        SceneRunner::shared().replaceScene(LoadFloders::createScene());
    } else {
        openScreen(ScreenName::PreviewScreen);
    }
    return true;
}

void LoadFloders::goBack()
{
    if (!Utility::boolcond) {
        openScreen(ScreenName::Beauty);
        return;
    }
    // Cleared before the new scene is built, so that it lists the groups again;
    // Utility::subCateName is unchanged and selects the same sub-category. A further step back
    // then goes to the category screen.
    Utility::boolcond = false;
    SceneRunner::shared().replaceScene(LoadFloders::createScene());
}

}
