#include "Design/LiftedPlacement.h"
#include "Support/TestMain.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The place of a part drawn over a cached view follows its place holder
// through every move of the holder's parents up to the parent it shares with
// the surface.
class LiftedPlacementTest : public QObject
{
    Q_OBJECT

    struct Scene
    {
        std::unique_ptr<QQuickItem> root = std::make_unique<QQuickItem>();
        QQuickItem *card = new QQuickItem(root.get());
        QQuickItem *place = new QQuickItem(card);
        QQuickItem *surface = new QQuickItem(root.get());
        LiftedPlacement placement;

        Scene()
        {
            root->setSize({400, 300});
            card->setPosition({10, 20});
            card->setSize({200, 100});
            place->setPosition({5, 6});
            place->setSize({50, 40});
            surface->setPosition({0, 0});
            surface->setSize({400, 300});
            placement.setPlace(place);
            placement.setSurface(surface);
        }
        QRectF expected() const { return place->mapRectToItem(surface, QRectF(0, 0, place->width(), place->height())); }
    };

private Q_SLOTS:
    void followsTheHolderAndItsParents()
    {
        Scene scene;
        QCOMPARE(scene.placement.rect(), QRectF(15, 26, 50, 40));
        QCOMPARE(scene.placement.scale(), 1.0);
        QCOMPARE(scene.placement.opacity(), 1.0);
        QVERIFY(scene.placement.shown());

        QSignalSpy changes(&scene.placement, &LiftedPlacement::placementChanged);
        scene.card->setY(120);
        QCOMPARE(scene.placement.rect(), QRectF(15, 126, 50, 40));
        scene.place->setX(25);
        QCOMPARE(scene.placement.rect().x(), 35.0);
        scene.place->setSize({60, 30});
        QCOMPARE(scene.placement.rect().size(), QSizeF(60, 30));
        // A card scaling in about its centre shrinks and moves its contents.
        scene.card->setScale(0.95);
        QCOMPARE(scene.placement.rect(), scene.expected());
        QVERIFY(qFuzzyCompare(scene.placement.scale(), 0.95));
        QCOMPARE(changes.count(), 4);
        // The surface moving against the holder counts as well.
        scene.surface->setX(-10);
        QCOMPARE(scene.placement.rect(), scene.expected());
        // A move of the shared parent moves both: nothing changes.
        changes.clear();
        scene.root->setX(50);
        QCOMPARE(changes.count(), 0);
    }

    void takesOpacityAndVisibilityBelowTheSharedParent()
    {
        Scene scene;
        scene.root->setOpacity(0.5);
        QCOMPARE(scene.placement.opacity(), 1.0);
        scene.card->setOpacity(0.4);
        QCOMPARE(scene.placement.opacity(), 0.4);
        scene.card->setOpacity(0);
        QVERIFY(!scene.placement.shown());
        scene.card->setOpacity(1);
        QVERIFY(scene.placement.shown());
        scene.card->setVisible(false);
        QVERIFY(!scene.placement.shown());
        scene.card->setVisible(true);
        scene.place->setVisible(false);
        QVERIFY(!scene.placement.shown());
    }

    // A holder moved to another parent is followed there, and its old parent
    // no longer counts.
    void followsAHolderToAnotherParent()
    {
        Scene scene;
        auto *other = new QQuickItem(scene.root.get());
        other->setPosition({100, 100});
        scene.place->setParentItem(other);
        QCOMPARE(scene.placement.rect(), QRectF(105, 106, 50, 40));
        QSignalSpy changes(&scene.placement, &LiftedPlacement::placementChanged);
        scene.card->setX(0);
        QCOMPARE(changes.count(), 0);
        other->setY(0);
        QCOMPARE(scene.placement.rect(), QRectF(105, 6, 50, 40));
        // A holder cut from the scene is not shown; a parent going away first
        // cuts it.
        delete other;
        QVERIFY(!scene.placement.shown());
    }

    // The part is put where the placement says, and follows it.
    void placesThePart()
    {
        Scene scene;
        auto *part = new QQuickItem(scene.place);
        scene.placement.setPart(part);
        QCOMPARE(part->parentItem(), scene.surface);
        QCOMPARE(part->position(), QPointF(15, 26));
        QCOMPARE(part->size(), QSizeF(50, 40));
        scene.card->setScale(0.95);
        scene.card->setOpacity(0.5);
        QCOMPARE(part->mapRectToItem(scene.surface, QRectF(0, 0, 50, 40)), scene.expected());
        QCOMPARE(part->opacity(), 0.5);
        scene.card->setVisible(false);
        QVERIFY(!part->isVisible());
        scene.card->setVisible(true);
        QVERIFY(part->isVisible());
        scene.placement.setSurface(nullptr);
        QCOMPARE(part->parentItem(), scene.place);
        QCOMPARE(part->position(), QPointF(0, 0));
        QCOMPARE(part->scale(), 1.0);
        QCOMPARE(part->opacity(), 1.0);
    }

    void withoutSurfaceThePartStaysOnItsHolder()
    {
        Scene scene;
        scene.placement.setSurface(nullptr);
        QCOMPARE(scene.placement.rect(), QRectF(0, 0, 50, 40));
        QVERIFY(scene.placement.shown());
        scene.card->setY(200);
        QCOMPARE(scene.placement.rect(), QRectF(0, 0, 50, 40));
    }
};

ORVANE_TEST_MAIN(LiftedPlacementTest)
#include "tst_liftedplacement.moc"
