name   glory
tempo  132
key    F
seed   303
drums  four
lead   bell
chords I iii IV V I bVII IV I
repeat 3
