! A minimal Fortran host: four observations, the whole call sequence, the
! score at a few coefficients. Default REAL and INTEGER are the library's
! float32 and int32; gfortran calls the external subroutine initcx through
! the symbol initcx_, every argument by address, as the library expects.
program walkthrough
  implicit none
  integer, parameter :: n = 4
  real :: time(n) = [1.0, 2.0, 2.0, 3.0], x(n) = [1.0, 2.0, 3.0, 4.0]
  integer :: status(n) = [1, 1, 1, 0]
  integer :: ngroup, istart(n), nevent(n), g, i, unused
  real :: gtime(n), sxe(n), s0(n), s1(n), score
  real :: betas(3) = [0.0, 0.5, -0.5], lam = 0.5
  external :: initcx, calcsx, calcsc

  call initcx(n, time, ngroup, status, istart, nevent, gtime)
  call calcsx(n, x, ngroup, istart, status, sxe)
  print '(A,I0)', 'groups ', ngroup
  do g = 1, ngroup
    print '(A,I0,A,I0,A,G0.7,A,I0,A,G0.7)', '  group ', g, ': start ', &
      istart(g), ', time ', gtime(g), ', events ', nevent(g), ', sxe ', sxe(g)
  end do

  unused = 0 ! the ninth argument is never read
  do i = 1, 3
    call calcsc(betas(i), lam, n, x, sxe, istart, ngroup, nevent, unused, &
      score, s1, s0)
    print '(A,F4.1,A,F3.1,A,G0.7)', 'beta ', betas(i), ' lam ', lam, &
      ': score ', score
  end do
end program walkthrough
