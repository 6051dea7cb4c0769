ADD(nope,x0,1)
