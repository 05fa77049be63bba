package org.engine.lib;

import java.io.File;
import java.util.regex.Pattern;

/** The --shots folder: cleared of earlier shots, refused when it holds anything else. */
final class Shots {
    /** The host's own shot names. */
    static final Pattern NAME = Pattern.compile("frame_\\d{6,}\\.png");

    private Shots() {
    }

    /**
     * Deletes the earlier shots in dir, so a run's folder shows only that run's frames; null
     * when done, else why not. A folder holding anything but shots is left as it is: the user
     * may have given the wrong folder.
     */
    static String clear(File dir) {
        File[] entries = dir.listFiles();
        if (entries == null) {
            return "cannot list the shots directory " + dir;
        }
        for (File f : entries) {
            if (!f.isFile() || !NAME.matcher(f.getName()).matches()) {
                return "the shots directory " + dir + " holds " + f.getName()
                        + ", which is not a shot; give an empty folder, or --shots-keep to add to it";
            }
        }
        for (File f : entries) {
            if (!f.delete()) {
                return "cannot delete the earlier shot " + f;
            }
        }
        return null;
    }
}
