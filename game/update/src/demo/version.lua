-- The version of these scripts; an update brings its own copy of this module.
return 2
