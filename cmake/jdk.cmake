# One JDK for everything Java: javac/jar, the JNI headers and libjvm come from the same
# installation. The Debian JDK on the PATH wins over other JDKs that may sit in /usr/lib/jvm.
# Included by each directory that needs it: find_package results are directory-scoped.

if(NOT JAVA_HOME)
    find_program(ZEL_JAVAC javac REQUIRED)
    get_filename_component(_zel_javac_real "${ZEL_JAVAC}" REALPATH)
    get_filename_component(_zel_jdk_bin "${_zel_javac_real}" DIRECTORY)
    get_filename_component(JAVA_HOME "${_zel_jdk_bin}" DIRECTORY)
endif()
set(JAVA_HOME "${JAVA_HOME}" CACHE PATH "The JDK used for the Java host and JNI")

find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
find_package(JNI REQUIRED)
include(UseJava)

# JNI headers only (the shared library gets the VM from the process that loads it).
if(NOT TARGET zel_jni_headers)
    add_library(zel_jni_headers INTERFACE)
    target_include_directories(zel_jni_headers SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
endif()
