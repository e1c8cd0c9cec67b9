vs.1.1
; Pre-transformed 2D vertices: the position passes as it is, the colour from v5.
mov oPos, v0
mov oD0, v5
