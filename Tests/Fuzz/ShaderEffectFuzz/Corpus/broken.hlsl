effect
  effect: X
effect Q : NOPE {
 float x = (1,2,3,4,5);
 float y = (1, 2;
