/*
 * Turns a JSON layout document into a tree of nodes and into the animation timeline stored beside
 * it. Both readers go through readDocument, so the file is looked up, parsed and checked for its
 * type anew on each call. For the tree, buildNode recurses through the node objects, letting
 * createOfType pick the class and then setting the keys that nodes share; applyPercentLayout runs
 * last, once the tree is whole. A fault travels up as text and the result is then null, never a
 * partial tree or timeline. read and readTimeline hand that text to their caller, while createNode
 * and createTimeline log it.
 */
#include "engine/ui/layout_file.h"

#include "engine/base/log.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "engine/services/file_utils.h"
#include "engine/services/json_text.h"
#include "engine/ui/bitmap_text.h"
#include "engine/ui/button.h"
#include "engine/ui/list_view.h"
#include "engine/ui/loading_bar.h"
#include "engine/ui/page_view.h"

#include <cmath>

namespace raro {

namespace {

constexpr const char* kFormat = "raro-layout";

// "layout: PATH not found" for a file that is no layout document, "layout: PATH: FAULT" inside one.
std::string logLine(const std::string& path, const std::string& fault, bool isDocument)
{
    return "layout: " + path + (isDocument ? ": " : " ") + fault;
}

// The file's document once its envelope checks, or what is wrong with it.
Result<VariantMap> readDocument(const std::string& path)
{
    // The three faults returned here all mean that the file is no layout document, so callers
    // report them with isDocument false. What lies below the top-level type is left to the code
    // that reads each section.
    std::string full = FileUtils::shared().fullPathForFilename(path);
    if (full.empty())
        return Error { "not found" };
    const Result<Variant> parsed = parseJsonText(FileUtils::shared().getStringFromFile(full));
    if (!parsed)
        return Error { "not JSON (" + parsed.error() + ")" };
    if (valueOf(parsed->mapRef(), "type").asString() != kFormat)
        return Error { std::string("not a ") + kFormat + " file" };
    return parsed->asMap();
}

// Writes a and b only when the value is a list of exactly two numbers. On false both keep what
// they held, so callers can reuse one pair of variables for key after key.
bool pairOf(const Variant& value, float& a, float& b)
{
    const auto& list = value.vectorRef();
    if (list.size() != 2 || !list[0].isNumber() || !list[1].isNumber())
        return false;
    a = list[0].asFloat();
    b = list[1].asFloat();
    return true;
}

TextHAlignment hAlignmentOf(const std::string& text)
{
    return text == "center" ? TextHAlignment::Center : text == "right" ? TextHAlignment::Right : TextHAlignment::Left;
}

TextVAlignment vAlignmentOf(const std::string& text)
{
    return text == "center" ? TextVAlignment::Center : text == "bottom" ? TextVAlignment::Bottom : TextVAlignment::Top;
}

// Needs a list of exactly three entries, otherwise the fallback is returned whole. Each channel is
// clamped before the cast: [300, -5, 128] gives 255, 0, 128.
Color3B colorOf(const Variant& value, Color3B fallback)
{
    const auto& list = value.vectorRef();
    if (list.size() != 3)
        return fallback;
    auto channel = [](const Variant& v) { return static_cast<unsigned char>(std::clamp(v.asInt(), 0, 255)); };
    return { channel(list[0]), channel(list[1]), channel(list[2]) };
}

// Makes the bare node from its type and the keys that only this type has; buildNode sets the rest.
// Pictures go into contents as the layout writes them, before insideName sees the name, and
// whether or not they can be loaded. An unknown type sets fault and gives null.
RefPtr<Node> createOfType(const std::string& type, const VariantMap& spec, std::string& fault, LayoutFile::Contents& contents)
{
    auto text = [&](const char* name) { return valueOf(spec, name).asString(); };
    // A file the layout names is looked up along the app's folders and must stay inside them.
    auto file = [&](const char* name) { return insideName(text(name), "layout"); };
    // Ties a picture to the name of the node that uses it. Empty names are skipped, so a button
    // without a pressed look adds no reference for it.
    auto refer = [&](std::vector<LayoutFile::Reference>& list, const std::string& picture) {
        if (!picture.empty())
            list.push_back({ text("name"), picture });
    };
    if (type == "Node")
        return Node::create();
    if (type == "Layer")
        return Layer::create();
    if (type == "Sprite") {
        // When a sprite has both keys, "frame" wins and "file" is neither loaded nor listed.
        if (spec.count("frame")) {
            refer(contents.frames, text("frame"));
            return Sprite::createWithSpriteFrameName(text("frame"));
        }
        if (spec.count("file")) {
            refer(contents.files, text("file"));
            return Sprite::createWithFile(file("file"));
        }
        return Sprite::create();
    }
    if (type == "Button") {
        // Only the word "file" selects picture files. Any other source, or none, means
        // sprite-frame names, the reverse of the default of Button::create.
        auto source = text("source") == "file" ? TextureResType::Local : TextureResType::Plist;
        for (const char* look : { "normal", "pressed", "disabled" })
            refer(source == TextureResType::Local ? contents.files : contents.frames, text(look));
        if (source == TextureResType::Local)
            return Button::create(file("normal"), file("pressed"), file("disabled"), source);
        return Button::create(text("normal"), text("pressed"), text("disabled"), source);
    }
    if (type == "Text") {
        // 24 stands in only when fontSize is not a number; a number is passed on as it is, even 0.
        float size = valueOf(spec, "fontSize").isNumber() ? valueOf(spec, "fontSize").asFloat() : 24;
        auto widget = BitmapText::create(text("text"), file("font"), size);
        widget->setAlignment(hAlignmentOf(text("hAlign")), vAlignmentOf(text("vAlign")));
        Color3B color = colorOf(valueOf(spec, "textColor"), Color3B());
        // Text colour has no alpha in the layout: it is always opaque here, and fading goes
        // through the node's "opacity".
        widget->setTextColor({ color.r, color.g, color.b, 255 });
        return widget;
    }
    if (type == "ScrollView" || type == "ListView") {
        RefPtr<ScrollView> view = type == "ListView" ? RefPtr<ScrollView>(ListView::create()) : ScrollView::create();
        view->setBounceEnabled(valueOf(spec, "bounce").asBool());
        // Without the key the view keeps its own clipping default, whereas bounce is set in every
        // case.
        if (spec.count("clipping"))
            view->setClippingEnabled(valueOf(spec, "clipping").asBool());
        if (auto* list = dynamic_cast<ListView*>(view.get()))
            list->setItemsMargin(valueOf(spec, "itemsMargin").asFloat());
        return view;
    }
    if (type == "PageView") {
        auto view = PageView::create();
        view->setIndicatorEnabled(valueOf(spec, "indicator").asBool());
        return view;
    }
    if (type == "LoadingBar") {
        refer(contents.files, text("file"));
        auto bar = LoadingBar::create(file("file"), valueOf(spec, "percent").asFloat());
        return bar;
    }
    fault = "unknown node type '" + type + "'";
    return nullptr;
}

// Builds a node with its whole subtree, or gives null. A fault in any descendant makes each caller
// above return null too, so one bad node rejects the layout and the innermost fault text is the
// one kept.
RefPtr<Node> buildNode(const Variant& value, int depth, std::string& fault, LayoutFile::Contents& contents)
{
    // Bounds the recursion on the call stack. The root is at depth 0, so 65 levels pass and a node
    // at depth 65 is refused.
    if (depth > 64) {
        fault = "nodes nested too deep";
        return nullptr;
    }
    if (value.getType() != Variant::Type::Map) {
        fault = "a node is not an object";
        return nullptr;
    }
    const VariantMap& spec = value.mapRef();
    RefPtr<Node> node = createOfType(valueOf(spec, "type").asString(), spec, fault, contents);
    if (!node)
        return nullptr;
    float a = 0, b = 0;
    node->setName(valueOf(spec, "name").asString());
    if (spec.count("tag"))
        node->setTag(valueOf(spec, "tag").asInt());
    if (pairOf(valueOf(spec, "anchor"), a, b))
        node->setAnchorPoint(Vec2(a, b));
    // Comes after creation, so a size in the layout replaces the one the node was created with.
    if (pairOf(valueOf(spec, "size"), a, b))
        node->setContentSize(Size(a, b));
    if (pairOf(valueOf(spec, "position"), a, b))
        node->setPosition(a, b);
    // Percent values are only stored here: the parent does not exist for this node yet, and
    // applyPercentLayout turns them into points later.
    if (pairOf(valueOf(spec, "percentPosition"), a, b))
        node->setPercentPosition(Vec2(a, b));
    if (pairOf(valueOf(spec, "percentSize"), a, b))
        node->setPercentSize(Size(a, b));
    if (pairOf(valueOf(spec, "scale"), a, b)) {
        node->setScaleX(a);
        node->setScaleY(b);
    }
    node->setRotation(valueOf(spec, "rotation").asFloat());
    if (spec.count("visible"))
        node->setVisible(valueOf(spec, "visible").asBool());
    // Without the clamp the cast would wrap: 300 would become 44 instead of 255.
    if (spec.count("opacity"))
        node->setOpacity(static_cast<unsigned char>(std::clamp(valueOf(spec, "opacity").asInt(), 0, 255)));
    node->setColor(colorOf(valueOf(spec, "color"), node->getColor()));
    node->setFlippedX(valueOf(spec, "flipX").asBool());
    int z = valueOf(spec, "z").asInt();

    auto* scroll = dynamic_cast<ScrollView*>(node.get());
    auto* list = dynamic_cast<ListView*>(node.get());
    auto* pages = dynamic_cast<PageView*>(node.get());
    // Children are attached in document order, each one complete with its own subtree. List views
    // and page views take them through their own calls, which get no z.
    for (const auto& childSpec : valueOf(spec, "children").vectorRef()) {
        RefPtr<Node> child = buildNode(childSpec, depth + 1, fault, contents);
        if (!child)
            return nullptr;
        int childZ = valueOf(childSpec.mapRef(), "z").asInt();
        if (list)
            list->pushBackCustomItem(child);
        else if (pages)
            pages->addPage(child);
        else
            node->addChild(child, childZ);
    }
    // A list view's "innerSize" is ignored.
    if (scroll && !list && pairOf(valueOf(spec, "innerSize"), a, b))
        scroll->setInnerContainerSize(Size(a, b));
    // Runs before the caller attaches this node. For a plain parent addChild passes the same z
    // again; for the root this is the only place that sets it.
    node->setLocalZOrder(z);
    return node;
}

}

// Logs nothing. Without a root, fault says why and isDocument tells whether the file itself or its
// content was wrong; references gathered before the fault stay in the result.
LayoutFile::Contents LayoutFile::read(const std::string& path)
{
    Contents contents;
    const Result<VariantMap> document = readDocument(path);
    if (!document) {
        contents.fault = document.error();
        return contents;
    }
    contents.isDocument = true;
    contents.root = buildNode(valueOf(*document, "root"), 0, contents.fault, contents);
    if (!contents.root) {
        // Covers a create call that gave null without naming a fault, so that a missing root
        // always has a reason.
        if (contents.fault.empty())
            contents.fault = "no root node";
        return contents;
    }
    // Has to wait for the whole tree, since each child is measured against its parent's final
    // size. The root has no parent here, so its own percent values are not applied.
    applyPercentLayout(contents.root.get());
    return contents;
}

RefPtr<Node> LayoutFile::createNode(const std::string& path)
{
    Contents contents = read(path);
    if (!contents.root)
        Log::write(logLine(path, contents.fault, contents.isDocument));
    return contents.root;
}

RefPtr<ActionTimeline> LayoutFile::createTimeline(const std::string& path)
{
    std::string fault;
    bool isDocument = false;
    RefPtr<ActionTimeline> timeline = readTimeline(path, fault, isDocument);
    if (!timeline)
        Log::write(logLine(path, fault, isDocument));
    return timeline;
}

// Gives null at the first fault, with fault set; isDocument is set on every path. Node names in
// tracks are not checked against the layout's tree.
RefPtr<ActionTimeline> LayoutFile::readTimeline(const std::string& path, std::string& fault, bool& isDocument)
{
    const Result<VariantMap> document = readDocument(path);
    isDocument = document.ok();
    if (!document) {
        fault = document.error();
        return nullptr;
    }
    const VariantMap& timeline = valueOf(*document, "timeline").mapRef();
    std::map<std::string, ActionTimeline::Clip> clips;
    for (const auto& [name, range] : valueOf(timeline, "clips").mapRef()) {
        float start = 0, end = 0;
        // A clip whose start equals its end is accepted; negative starts and reversed ranges are
        // not.
        if (!pairOf(range, start, end) || start < 0 || end < start) {
            fault = "clip '" + name + "' is not [start, end]";
            return nullptr;
        }
        // Read as ints the way key frames and the duration are: a bound past the largest int is
        // that int (a float cast would be undefined there).
        clips[name] = { range.vectorRef()[0].asInt(), range.vectorRef()[1].asInt() };
    }
    std::vector<ActionTimeline::Track> tracks;
    for (const auto& trackValue : valueOf(timeline, "tracks").vectorRef()) {
        const VariantMap& spec = trackValue.mapRef();
        std::string property = valueOf(spec, "property").asString();
        ActionTimeline::Track track;
        track.nodeName = valueOf(spec, "node").asString();
        if (property == "position")
            track.property = ActionTimeline::Property::Position;
        else if (property == "scale")
            track.property = ActionTimeline::Property::Scale;
        else if (property == "rotation")
            track.property = ActionTimeline::Property::Rotation;
        else if (property == "opacity")
            track.property = ActionTimeline::Property::Opacity;
        else if (property == "visible")
            track.property = ActionTimeline::Property::Visible;
        else {
            fault = "unknown track property '" + property + "'";
            return nullptr;
        }
        for (const auto& keyValue : valueOf(spec, "keys").vectorRef()) {
            const auto& key = keyValue.vectorRef();
            if (key.size() < 2) {
                fault = "a key of '" + track.nodeName + "' is not [frame, value]";
                return nullptr;
            }
            ActionTimeline::KeyFrame frame;
            frame.frame = key[0].asInt();
            float a = 0, b = 0;
            // A pair fills a and b, as [10, [1, 2]] does with 1 and 2. A single number goes into
            // both, so a scale key [10, 2] scales both axes by 2.
            if (pairOf(key[1], a, b)) {
                frame.a = a;
                frame.b = b;
            } else {
                frame.a = key[1].asFloat();
                frame.b = frame.a;
            }
            track.keys.push_back(frame);
        }
        tracks.push_back(std::move(track));
    }
    // A multimap, so several events on one frame are all kept, in the order the file lists them.
    std::multimap<int, std::string> events;
    for (const auto& eventValue : valueOf(timeline, "events").vectorRef())
        events.emplace(valueOf(eventValue.mapRef(), "frame").asInt(), valueOf(eventValue.mapRef(), "name").asString());
    return ActionTimeline::create(valueOf(timeline, "duration").asInt(), std::move(clips), std::move(tracks), std::move(events));
}

// Works from the top down: a child gets its size before its own children are measured against it.
// Percents are fractions: under a 200 by 100 root, a child of percentSize [0.5, 0.5] becomes 100
// by 50, and its child at percentPosition [0.5, 1] lands at 50, 50. The fractions are read, not
// changed, so it can run again after the root is resized.
void LayoutFile::applyPercentLayout(Node* root)
{
    if (!root)
        return;
    const Size& parentSize = root->getContentSize();
    for (const auto& child : root->getChildren()) {
        if (child->usesPercentSize())
            child->setContentSize(Size(parentSize.width * child->getPercentSize().width, parentSize.height * child->getPercentSize().height));
        if (child->usesPercentPosition())
            child->setPosition(parentSize.width * child->getPercentPosition().x, parentSize.height * child->getPercentPosition().y);
        applyPercentLayout(child.get());
    }
}

}
