// The "method not found" paths, against doubles whose classes lack their methods.
#include <gtest/gtest.h>

#include "engine/jni/Device.h"
#include "engine/jni/Jni.h"
#include "support/Jvm.h"

namespace {

// Missing device questions answer no notch, (0, 0) and no network, with no exception left behind;
// a service class without the method fails the lookup the same way.
TEST(DeviceBare, MissingMethodsGiveTheDefaults) {
    ASSERT_NE(zeltest::startJvm(zeltest::bareDoublesJar()), nullptr);
    JNIEnv* env = zeltest::env();
    EXPECT_FALSE(engine::Device::hasNotchInScreen());
    const engine::Size size = engine::Device::getNotchSize();
    EXPECT_EQ(size.width, 0.0f);
    EXPECT_EQ(size.height, 0.0f);
    EXPECT_EQ(engine::Device::getNetworkStatus(), "none");
    EXPECT_FALSE(env->ExceptionCheck());

    engine::JniMethodInfo info;
    EXPECT_FALSE(engine::Jni::getStaticMethodInfo(info, "com/tarnwell/zel/TwsdkHelper", "login",
                                                  "(Ljava/lang/String;Ljava/lang/String;)V"));
    EXPECT_FALSE(env->ExceptionCheck());
    // The class itself is there: only the method is missing.
    jclass helper = engine::Jni::findClass(env, "com/tarnwell/zel/TwsdkHelper");
    EXPECT_NE(helper, nullptr);
    env->DeleteLocalRef(helper);
}

}  // namespace
