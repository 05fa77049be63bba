
c
common.protozel.test""
Vec2
x (Rx
y (Ry*%
Color
RED	
GREEN
BLUE