#pragma once

// One in-process JVM per test process, handed to engine::Jni, plus access to the test
// doubles' recorder (org.zel.testing.Recorder).

#include <jni.h>

#include <string>
#include <vector>

namespace zeltest {

/// Path of the desktop host jar.
std::string hostJar();
/// Path of the recording doubles jar.
std::string doublesJar();
/// Path of the doubles variant whose service classes lack their methods.
std::string bareDoublesJar();
/// Path of the jar with a class only a separate class loader sees.
std::string testingAppJar();

/// Starts the process's one JVM with `classpath` and hands it to engine::Jni. Later calls
/// return the same VM (the class path of the first call stays). Null when it cannot start.
JavaVM* startJvm(const std::string& classpath);
/// The calling thread's environment (through engine::Jni, attaching when needed).
JNIEnv* env();

/// Registers native functions on a class; false, with the Java error written to standard
/// error, when the class or a name/signature pair does not match a native declaration.
bool registerNatives(const char* classPath, const std::vector<JNINativeMethod>& methods);

/// Registers the two result natives of the SDK helper class (onExcuteResult(String) and
/// onExcuteHandlerResult(int, String)) as registerNatives does.
bool registerSdkResultNatives(void(JNICALL* onResult)(JNIEnv*, jclass, jstring),
                              void(JNICALL* onHandlerResult)(JNIEnv*, jclass, jint, jstring));

/// The recorded calls, oldest first, as "Class.method(arg,...)".
std::vector<std::string> recordedCalls();
/// Names of the Java threads the recorded calls came on.
std::vector<std::string> recordedThreads();
/// Forgets the recorded calls and the answers.
void clearRecorder();
/// Sets the answer for `key` ("Class.method").
void setAnswer(const std::string& key, const std::string& text);
/// Sets an int answer.
void setAnswer(const std::string& key, int value);
/// Sets a boolean answer.
void setAnswerBool(const std::string& key, bool value);
/// Sets an int-array answer.
void setAnswer(const std::string& key, const std::vector<int>& values);
/// Sets a byte-array answer.
void setAnswerBytes(const std::string& key, const std::vector<unsigned char>& bytes);
/// Sets a null answer.
void setAnswerNull(const std::string& key);

/// Calls a static method returning nothing or an object; true when it ran without a
/// Java exception (which is cleared and written to standard error).
bool callStatic(const char* classPath, const char* name, const char* descriptor, ...);

}  // namespace zeltest
