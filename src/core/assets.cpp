/*
 * Builds configured widgets for the screens. The button factories funnel into makeButton, which
 * differs only in where the pictures come from, and the overloads that take a parent build the
 * widget first and then pass it through addTo. Callers therefore get either an owning RefPtr to
 * place themselves or a plain pointer to a widget already in the tree.
 */
#include "src/core/assets.h"

namespace raro::app {

// The template body can stay in this source file because the factories below are its only users.
template<typename T>
T* Assets::addTo(const RefPtr<T>& node, Node* parent)
{
    if (parent)
        parent->addChild(node);
    // The plain pointer carries no ownership: once the factory's RefPtr is gone, the parent's
    // child list is what keeps the widget alive.
    return node.get();
}

RefPtr<Button> Assets::makeButton(TextureResType type, const std::string& normal, const std::string& pressed, const Vec2& position,
                                  int tag, const Widget::TouchCallback& callback)
{
    // The disabled look is the pressed one.
    auto button = Button::create(normal, pressed, pressed, type);
    button->setPosition(position);
    button->setTag(tag);
    button->addTouchEventListener(callback);
    return button;
}

RefPtr<Button> Assets::buttonCreate(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                                    const Widget::TouchCallback& callback)
{
    return makeButton(TextureResType::Plist, normal, pressed, position, tag, callback);
}

Button* Assets::buttonCreate(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                             const Widget::TouchCallback& callback, Node* parent)
{
    // Leaving out the parent selects the overload that returns a RefPtr, so this does not call
    // itself.
    return addTo(buttonCreate(normal, pressed, position, tag, callback), parent);
}

RefPtr<Button> Assets::buttonCre(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                                 const Widget::TouchCallback& callback)
{
    return makeButton(TextureResType::Local, normal, pressed, position, tag, callback);
}

Button* Assets::buttonCre(const std::string& normal, const std::string& pressed, const Vec2& position, int tag,
                          const Widget::TouchCallback& callback, Node* parent)
{
    return addTo(buttonCre(normal, pressed, position, tag, callback), parent);
}

RefPtr<Sprite> Assets::spriteCreate(const std::string& frameName, const Vec2& position, int)
{
    auto sprite = Sprite::createWithSpriteFrameName(frameName);
    sprite->setPosition(position);
    return sprite;
}

Sprite* Assets::spriteCreate(const std::string& frameName, const Vec2& position, int unused, Node* parent)
{
    return addTo(spriteCreate(frameName, position, unused), parent);
}

Sprite* Assets::spriteCre(const std::string& file, const Vec2& position, int, Node* parent)
{
    auto sprite = Sprite::createWithFile(file);
    sprite->setPosition(position);
    return addTo(sprite, parent);
}

Label* Assets::labelCr(const std::string& text, const std::string& fontFile, float fontSize, const Vec2& position, int tag,
                       const Color3B& color, Node* parent)
{
    auto label = Label::createWithTTF(text, fontFile, fontSize, Size(), TextHAlignment::Left, TextVAlignment::Top, true);
    label->setPosition(position);
    // Color3B has no alpha, so the text is given full opacity here.
    label->setTextColor({ color.r, color.g, color.b, 255 });
    label->setTag(tag);
    return addTo(label, parent);
}

ListView* Assets::listviewCreate(const Size& size, Node* parent)
{
    auto list = ListView::create();
    // With clipping off, items lying outside the list's content size are still drawn.
    list->setClippingEnabled(false);
    list->setPosition(0, 0);
    list->setContentSize(size);
    list->setItemsMargin(10);
    return addTo(list, parent);
}

}
