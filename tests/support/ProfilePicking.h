/*
 * Drives the chooser through its combo boxes from the manufacturer down to the profile, then
 * checks that the widget reports the value that was asked for.
 */
#pragma once

#include "film/CameraListHelper.h"
#include "presets/CameraChooserWidget.h"

#include <QComboBox>
#include <QTest>

namespace Velora::Test {

// Picks a profile in the camera chooser's three boxes, as the user would.
inline void pickProfile(CameraChooserWidget* chooser, uint value)
{
    const ProfileInfo* info = CameraListHelper::instance()->getProfile(int32_t(value));
    // QVERIFY and QCOMPARE return from this helper only; the calling test goes on, so it must
    // check for failure itself if later steps depend on the choice.
    QVERIFY(info);
    chooser->findChild<QComboBox*>(QStringLiteral("manufacturersComboBox"))
        ->setCurrentText(QString::fromUtf8(info->manufacturer));
    chooser->findChild<QComboBox*>(QStringLiteral("modelComboBox"))
        ->setCurrentText(QString::fromUtf8(info->modelName));
    auto* profiles = chooser->findChild<QComboBox*>(QStringLiteral("profilComboBox"));
    profiles->setCurrentIndex(profiles->findData(value));
    QCOMPARE(chooser->chosenProfile(), value);
}

} // namespace Velora::Test
